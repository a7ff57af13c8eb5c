#include "agent/visual/VisualDrawing.h"

#include "storage/failures/SelvarinAgentFailure.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cstring>
#include <mutex>

namespace selvarin::VisualDrawing {
namespace {

constexpr const char* kLabelFamily = "Noto Sans CJK JP";

QString labelFamily() {
    static std::once_flag once;
    static QString family;
    std::call_once(once, [] {
        family = QFontDatabase::hasFamily(kLabelFamily)
                     ? QString::fromUtf8(kLabelFamily)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    });
    return family;
}

}  // namespace

QImage wrap(const imaging::Image& image) {
    const QImage::Format format =
        image.format() == imaging::PixelFormat::rgba8 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    return QImage(image.data(), image.width(), image.height(), static_cast<qsizetype>(image.stride()), format);
}

imaging::Image toImage(const QImage& source) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    imaging::Image out = imaging::Image::uninitialized(rgb.width(), rgb.height(), imaging::PixelFormat::rgb8);
    const auto rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y) std::memcpy(out.row(y), rgb.constScanLine(y), rowBytes);
    return out;
}

QFont labelFont(int pixelSize) {
    QFont font(labelFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void requireFonts() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) throw SelvarinAgentFailure::invalid();
}

}  // namespace selvarin::VisualDrawing
