// A FUSE file system for the durability proofs: it passes every request through to a backing folder and records,
// in order, each one that changes what a disk would keep (creates, writes, truncates, renames, links, removes) and
// each sync that reaches it (fsync, fdatasync, a folder's fsync). From that history a test counts the syncs a run
// made, and tells what a power cut at any point of the run could have left (tests/fuse/power_cut.py).
//
// Usage: recording_fs BACKING-FOLDER HISTORY MOUNTPOINT [FUSE options]
// HISTORY is a text file of one request a line, its fields separated by tabs, paths percent-escaped:
//   C path            a file created (a new file, empty)
//   T path size       cut or extended to size (an open with O_TRUNC is T path 0)
//   W path offset length data-offset   length bytes written at offset; the bytes are at data-offset in
//                     HISTORY.data
//   A path length     extended to at least length (an allocation that changes the size)
//   F path datasync   a file synced (fsync, or fdatasync when datasync is 1)
//   D path            a folder synced
//   R from to flags   renamed (flags: renameat2's)
//   L from to         a second name made
//   U path            a name removed
//   M path / X path   a folder made / removed
// A request on a file that has no name any more is recorded with the path "-". HISTORY "-" records nothing (a
// plain passthrough, for the benchmarks).
// Runs single-threaded (-s is added), so that the history is in the order the requests were served.
#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

int g_backing = -1; // the backing folder
std::FILE* g_history = nullptr;
std::FILE* g_data = nullptr;
long long g_dataOffset = 0;

// "/a/b" -> "a/b" under the backing folder; "/" -> ".".
std::string Rel(const char* path)
{
    if (!path || !path[0] || (path[0] == '/' && !path[1]))
        return ".";
    return path[0] == '/' ? std::string(path + 1) : std::string(path);
}

std::string Escaped(const char* path)
{
    if (!path)
        return "-";
    std::string out;
    for (const char* p = path; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == '%' || c >= 0x7f) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

void Record(const std::string& line)
{
    if (!g_history)
        return;
    std::fputs(line.c_str(), g_history);
    std::fputc('\n', g_history);
    std::fflush(g_history);
}

int Errno(int rc)
{
    return rc < 0 ? -errno : rc;
}

void* Init(struct fuse_conn_info*, struct fuse_config* cfg)
{
    // The backing file system's inode numbers, and nothing cached: every request reaches us.
    cfg->use_ino = 1;
    cfg->nullpath_ok = 0; // every request names its file, syncs too (a removed file has none: "-")
    cfg->hard_remove = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    if (fi)
        return Errno(::fstat(int(fi->fh), st));
    return Errno(::fstatat(g_backing, Rel(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask)
{
    return Errno(::faccessat(g_backing, Rel(path).c_str(), mask, 0));
}

int ReadLink(const char* path, char* buf, size_t size)
{
    const ssize_t n = ::readlinkat(g_backing, Rel(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int OpenDir(const char* path, struct fuse_file_info* fi)
{
    const int fd = ::openat(g_backing, Rel(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = std::uint64_t(fd);
    return 0;
}

int ReadDir(const char*, void* buf, fuse_fill_dir_t filler, off_t, struct fuse_file_info* fi,
            enum fuse_readdir_flags)
{
    const int fd = ::dup(int(fi->fh));
    if (fd < 0)
        return -errno;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return -errno;
    }
    ::rewinddir(d);
    while (struct dirent* e = ::readdir(d)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = mode_t(DTTOIF(e->d_type));
        if (filler(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    ::closedir(d);
    return 0;
}

int ReleaseDir(const char*, struct fuse_file_info* fi)
{
    ::close(int(fi->fh));
    return 0;
}

int MkDir(const char* path, mode_t mode)
{
    const int rc = ::mkdirat(g_backing, Rel(path).c_str(), mode);
    if (rc == 0)
        Record("M\t" + Escaped(path));
    return Errno(rc);
}

int Unlink(const char* path)
{
    const int rc = ::unlinkat(g_backing, Rel(path).c_str(), 0);
    if (rc == 0)
        Record("U\t" + Escaped(path));
    return Errno(rc);
}

int RmDir(const char* path)
{
    const int rc = ::unlinkat(g_backing, Rel(path).c_str(), AT_REMOVEDIR);
    if (rc == 0)
        Record("X\t" + Escaped(path));
    return Errno(rc);
}

int SymLink(const char* from, const char* to)
{
    return Errno(::symlinkat(from, g_backing, Rel(to).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    const int rc = ::renameat2(g_backing, Rel(from).c_str(), g_backing, Rel(to).c_str(), flags);
    if (rc == 0)
        Record("R\t" + Escaped(from) + "\t" + Escaped(to) + "\t" + std::to_string(flags));
    return Errno(rc);
}

int Link(const char* from, const char* to)
{
    const int rc = ::linkat(g_backing, Rel(from).c_str(), g_backing, Rel(to).c_str(), 0);
    if (rc == 0)
        Record("L\t" + Escaped(from) + "\t" + Escaped(to));
    return Errno(rc);
}

int ChMod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (fi)
        return Errno(::fchmod(int(fi->fh), mode));
    return Errno(::fchmodat(g_backing, Rel(path).c_str(), mode, 0));
}

int ChOwn(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi)
{
    if (fi)
        return Errno(::fchown(int(fi->fh), uid, gid));
    return Errno(::fchownat(g_backing, Rel(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    int rc;
    if (fi) {
        rc = ::ftruncate(int(fi->fh), size);
    } else {
        const int fd = ::openat(g_backing, Rel(path).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return -errno;
        rc = ::ftruncate(fd, size);
        ::close(fd);
    }
    if (rc == 0)
        Record("T\t" + Escaped(path) + "\t" + std::to_string(size));
    return Errno(rc);
}

int UTimens(const char* path, const struct timespec ts[2], struct fuse_file_info* fi)
{
    if (fi)
        return Errno(::futimens(int(fi->fh), ts));
    return Errno(::utimensat(g_backing, Rel(path).c_str(), ts, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    const bool existed = ::faccessat(g_backing, Rel(path).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = ::openat(g_backing, Rel(path).c_str(), fi->flags | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = std::uint64_t(fd);
    if (!existed)
        Record("C\t" + Escaped(path));
    else if (fi->flags & O_TRUNC)
        Record("T\t" + Escaped(path) + "\t0");
    return 0;
}

int Open(const char* path, struct fuse_file_info* fi)
{
    const int fd = ::openat(g_backing, Rel(path).c_str(), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = std::uint64_t(fd);
    if (fi->flags & O_TRUNC)
        Record("T\t" + Escaped(path) + "\t0");
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    const ssize_t n = ::pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int Write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    const ssize_t n = ::pwrite(int(fi->fh), buf, size, offset);
    if (n < 0)
        return -errno;
    if (!g_history)
        return int(n);
    if (std::fwrite(buf, 1, size_t(n), g_data) != size_t(n))
        std::abort();
    std::fflush(g_data);
    Record("W\t" + Escaped(path) + "\t" + std::to_string(offset) + "\t" + std::to_string(n) + "\t"
           + std::to_string(g_dataOffset));
    g_dataOffset += n;
    return int(n);
}

int StatFs(const char*, struct statvfs* st)
{
    return Errno(::fstatvfs(g_backing, st));
}

int Release(const char*, struct fuse_file_info* fi)
{
    ::close(int(fi->fh));
    return 0;
}

int FSync(const char* path, int datasync, struct fuse_file_info* fi)
{
    Record("F\t" + Escaped(path) + "\t" + std::to_string(datasync ? 1 : 0));
    return Errno(datasync ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
}

int FSyncDir(const char* path, int, struct fuse_file_info* fi)
{
    Record("D\t" + Escaped(path));
    return Errno(::fsync(int(fi->fh)));
}

int FAllocate(const char* path, int mode, off_t offset, off_t length, struct fuse_file_info* fi)
{
    if (::fallocate(int(fi->fh), mode, offset, length) != 0)
        return -errno;
    if (!(mode & FALLOC_FL_KEEP_SIZE))
        Record("A\t" + Escaped(path) + "\t" + std::to_string(offset + length));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s BACKING-FOLDER HISTORY MOUNTPOINT [FUSE options]\n", argv[0]);
        return 2;
    }
    g_backing = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_backing < 0) {
        std::perror(argv[1]);
        return 1;
    }
    if (std::string(argv[2]) != "-") {
        g_history = std::fopen(argv[2], "w");
        g_data = std::fopen((std::string(argv[2]) + ".data").c_str(), "wb");
        if (!g_history || !g_data) {
            std::perror(argv[2]);
            return 1;
        }
    }
    struct fuse_operations ops {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.readlink = ReadLink;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.mkdir = MkDir;
    ops.unlink = Unlink;
    ops.rmdir = RmDir;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChMod;
    ops.chown = ChOwn;
    ops.truncate = Truncate;
    ops.utimens = UTimens;
    ops.create = Create;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.release = Release;
    ops.fsync = FSync;
    ops.fsyncdir = FSyncDir;
    ops.fallocate = FAllocate;
    std::vector<char*> args { argv[0], argv[3], const_cast<char*>("-s") };
    for (int i = 4; i < argc; ++i)
        args.push_back(argv[i]);
    umask(0);
    return fuse_main(int(args.size()), args.data(), &ops, nullptr);
}
