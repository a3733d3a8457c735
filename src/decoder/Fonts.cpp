#include "decoder/Fonts.h"

#include <Magick++.h>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillock::decoder {

namespace {

struct MappedFont
{
    const unsigned char* data;
    size_t size;
};

// Filled once, before confinement, and only read afterwards.
std::map<std::string, MappedFont>& Fonts()
{
    static std::map<std::string, MappedFont> fonts;
    return fonts;
}

// More fonts than any type map here has; a system with many more simply keeps the first ones.
constexpr size_t MaxFonts = 4000;

void MapFile(const char* path)
{
    if (!path || !*path || Fonts().count(path) || Fonts().size() >= MaxFonts)
        return;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED)
            Fonts()[path] = { static_cast<const unsigned char*>(p), size_t(st.st_size) };
    }
    ::close(fd);
}

const MappedFont* Find(const char* path)
{
    if (!path)
        return nullptr;
    const auto it = Fonts().find(path);
    return it == Fonts().end() ? nullptr : &it->second;
}

// Opens of a mapped font handed over from memory: the warm-up's metafile shows by them that FreeType's
// callers reach the decoder's own FT_Open_Face.
std::atomic<int> g_servedFromMemory { 0 };
bool g_byPath = false; // the tests' stand-in for an FT_Open_Face that is not ours

using OpenFace = FT_Error (*)(FT_Library, const FT_Open_Args*, FT_Long, FT_Face*);

OpenFace RealOpenFace()
{
    static const OpenFace real = reinterpret_cast<OpenFace>(::dlsym(RTLD_NEXT, "FT_Open_Face"));
    return real;
}

} // namespace

void MapFonts()
{
    RealOpenFace(); // looked up now: dlsym may want to read files
    size_t count = 0;
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    const MagickCore::TypeInfo** types = MagickCore::GetTypeInfoList("*", &count, exception);
    for (size_t i = 0; types && i < count; ++i) {
        MapFile(types[i]->glyphs);
        MapFile(types[i]->metrics);
    }
    MagickCore::RelinquishMagickMemory(types);
    MagickCore::DestroyExceptionInfo(exception);
}

int FontsServedFromMemory()
{
    return g_servedFromMemory.load();
}

bool TextNeedsMappedFonts()
{
    const char* delegates = MagickCore::GetMagickDelegates();
    return !Fonts().empty() && delegates && std::strstr(delegates, "freetype");
}

void OpenFontsByPathForTesting()
{
    g_byPath = true;
}

} // namespace quillock::decoder

// ImageMagick opens a font by its path; a mapped one is handed over from memory instead. These take the
// place of FreeType's own for the decoder (its link exports them); anything not mapped goes on to FreeType.
extern "C" FT_Error FT_Open_Face(FT_Library library, const FT_Open_Args* args, FT_Long faceIndex, FT_Face* face)
{
    using namespace quillock::decoder;
    const OpenFace real = RealOpenFace();
    if (!real)
        return FT_Err_Cannot_Open_Resource;
    if (!g_byPath && args && (args->flags & FT_OPEN_PATHNAME) && !(args->flags & (FT_OPEN_MEMORY | FT_OPEN_STREAM))) {
        if (const MappedFont* font = Find(args->pathname)) {
            FT_Open_Args fromMemory = *args;
            fromMemory.flags = (args->flags & ~FT_OPEN_PATHNAME) | FT_OPEN_MEMORY;
            fromMemory.memory_base = font->data;
            fromMemory.memory_size = FT_Long(font->size);
            fromMemory.pathname = nullptr;
            ++g_servedFromMemory;
            return real(library, &fromMemory, faceIndex, face);
        }
    }
    return real(library, args, faceIndex, face);
}

extern "C" FT_Error FT_Attach_File(FT_Face face, const char* path)
{
    using namespace quillock::decoder;
    FT_Open_Args args {};
    if (const MappedFont* font = g_byPath ? nullptr : Find(path)) {
        args.flags = FT_OPEN_MEMORY;
        args.memory_base = font->data;
        args.memory_size = FT_Long(font->size);
    } else {
        args.flags = FT_OPEN_PATHNAME;
        args.pathname = const_cast<char*>(path);
    }
    return FT_Attach_Stream(face, &args);
}
