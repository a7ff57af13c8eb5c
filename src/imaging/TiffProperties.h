// The property dictionary of model/ImageProperties.h made from TIFF
// directories already read (a JPEG's EXIF segment, a TIFF-based RAW file's
// header), so that a preview's metadata costs no second reading of its file.
// Each entry is read as Exiv2 reads it there: IFD0's and the Exif IFD's (the
// one IFD0 points to), by their stored types: text up to its first NUL, any
// integer type, rationals as their quotients (an entry with a zero
// denominator is left out), floats at single precision; other types are left
// out. Stateless; any thread.
#pragma once

#include "imaging/TiffDirectory.h"
#include "platform/Json.h"

namespace selvarin::imaging {

platform::Json imagePropertiesOf(const TiffDirectory& dir);

}  // namespace selvarin::imaging
