// The fonts ImageMagick draws a metafile's text with, mapped into memory before the decoder is confined:
// FreeType then reads them from there instead of opening their files, which the confined decoder cannot.
#pragma once

namespace quillock::decoder {

// Maps every font file ImageMagick's type map names (read-only, shared with the page cache).
void MapFonts();

// How many times FreeType has been handed a mapped font from memory so far. A draw of text that adds none
// opened its fonts some other way (FreeType's FT_Open_Face not the decoder's own as its callers resolve it,
// or ImageMagick opening fonts by another call): confined, it would draw no text.
int FontsServedFromMemory();
// Whether text ImageMagick draws should come from the mapped fonts: some are mapped, and it draws with FreeType.
bool TextNeedsMappedFonts();

// For the tests: every font opened by its path, as if the decoder's FT_Open_Face were not the one called.
void OpenFontsByPathForTesting();

} // namespace quillock::decoder
