// The drawing helpers of the agent's images, over Qt Gui (the one place
// outside the views where it is used): our decoded pictures as Qt images,
// Qt images back as pictures for the JPEG encoder, the label font (Noto
// Sans CJK JP Bold, found through fontconfig, else the default sans-serif
// bold) and the check that fonts can be used here. Any thread once a Qt GUI
// application exists; nothing here is kept between calls but the font name.
#pragma once

#include "imaging/Image.h"

#include <QFont>
#include <QImage>

namespace selvarin::VisualDrawing {

// A view of `image`'s pixels (no copy): `image` must outlive the result.
QImage wrap(const imaging::Image& image);
// An RGB copy of `image` for encoding.
imaging::Image toImage(const QImage& image);
// The bold label font at `pixelSize` pixels.
QFont labelFont(int pixelSize);
// Throws SelvarinAgentFailure::invalid unless a Qt GUI application runs
// (text cannot be drawn without its font database).
void requireFonts();

}  // namespace selvarin::VisualDrawing
