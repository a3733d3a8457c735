// The fonts ImageMagick draws a metafile's text with, mapped into memory before the decoder is confined:
// FreeType then reads them from there instead of opening their files, which the confined decoder cannot.
#pragma once

namespace quillock::decoder {

// Maps every font file ImageMagick's type map names (read-only, shared with the page cache).
void MapFonts();

} // namespace quillock::decoder
