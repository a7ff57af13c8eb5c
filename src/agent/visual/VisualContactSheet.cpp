// The drawing of a page of shots as one labelled JPEG contact sheet.
#include "agent/visual/ComparisonSheetLayout.h"
#include "agent/visual/VisualDrawing.h"
#include "agent/visual/VisualSelection.h"

#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewRecords.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageError.h"
#include "imaging/JpegCodec.h"
#include "model/ProjectRecord.h"
#include "platform/CancellationError.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SafeProjectPath.h"

#include <QPainter>

#include <unordered_map>

namespace selvarin::VisualSelection {
namespace {

// Turns one page of shots into a single JPEG of labelled pictures on a dark ground, with optional
// scene signatures beside it. Every picture is loaded before anything is drawn, because the layout
// needs the pixel sizes of the whole page at once. File stamps read around each load, and again
// after painting, refuse a page whose photo files changed meanwhile. Failures leave as exceptions,
// so a caller gets a complete packet or none.
constexpr double kQuality = 0.76;
constexpr int kBackgroundGrey = 20;  // 0.08 of full scale

// Kept from a shot's load until the final stamp check. The photo pointer refers into the project's
// own asset list, so that list must not change during the render.
struct Drawn {
    const AssetRecord* photo = nullptr;
    FaceSourceStamp stamp;
    imaging::SharedImage picture;
};

// With no callback set, the render simply runs to its end. Both loops ask once per shot, so a
// cancelled page stops between shots.
void stopIfCancelled(const RenderServices& services) {
    if (services.cancelled && services.cancelled()) throw platform::CancellationError();
}

// Index 12 in group 3 reads "12  G3".
std::string firstLine(const Shot& shot) {
    return std::to_string(shot.index) + "  G" + std::to_string(shot.groupNumber);
}

std::string secondLine(const Shot& shot) {
    std::string out(rawValue(shot.review));
    if (shot.protectedDecision) out += " [protected]";
    return out;
}

}  // namespace

RenderPacket renderPacket(const ProjectRecord& project, const std::filesystem::path& root,
                          const std::vector<Shot>& page, bool collectSceneSignatures, const RenderServices& services) {
    if (page.empty() || page.size() > static_cast<std::size_t>(kMaximumPageShots)) {
        throw SelvarinAgentFailure::invalid();
    }
    if (services.images == nullptr) throw SelvarinAgentFailure::invalid();
    VisualDrawing::requireFonts();
    const ComparisonSheetSizes sizes = ComparisonSheetSizes::forCount(page.size());

    // Points at the project's records instead of copying them. If two assets shared an id, emplace
    // would keep the first.
    std::unordered_map<platform::Uuid, const AssetRecord*> photos;
    for (const AssetRecord& asset : project.assets) photos.emplace(asset.id, &asset);

    RenderPacket packet;
    std::vector<Drawn> drawn;
    drawn.reserve(page.size());
    for (const Shot& shot : page) {
        stopIfCancelled(services);
        const auto found = photos.find(shot.representativeID);
        // The shot list names a photo this project does not hold, so the two no longer belong
        // together.
        if (found == photos.end()) throw SelvarinAgentFailure::stale();
        const AssetRecord& photo = *found->second;
        const std::filesystem::path file = SafeProjectPath::resolve(photo.currentRelativePath, root);
        // Taken before the decode and compared after it, so a stamp change during the load stops
        // the render. It is kept for the last check too.
        const FaceSourceStamp before = FaceSourceStamp::read(photo, root);
        imaging::SharedImage picture = services.images->preview(file, sizes.decodeSize);
        if (!picture || picture->empty()) throw SelvarinAgentFailure::invalid();
        if (FaceSourceStamp::read(photo, root) != before) throw FaceReviewFailure::sourceChanged();
        if (collectSceneSignatures) {
            // A picture that yields no signature is left out of the map but still drawn, so the
            // map can be smaller than the page.
            if (auto signature = VisualSceneSignature::make(*picture)) {
                packet.sceneSignatures.insert_or_assign(shot.shotID, std::move(*signature));
            }
        }
        // One entry per shot in page order: the drawing loop relies on drawn[i], tiles[i] and
        // page[i] meaning the same shot.
        drawn.push_back({&photo, before, std::move(picture)});
    }

    std::vector<SheetSize> pictureSizes;
    pictureSizes.reserve(drawn.size());
    for (const Drawn& d : drawn) {
        pictureSizes.push_back({static_cast<double>(d.picture->width()), static_cast<double>(d.picture->height())});
    }
    const ComparisonSheetLayout layout = ComparisonSheetLayout::make(pictureSizes);

    QImage sheet(static_cast<int>(layout.width), static_cast<int>(layout.height), QImage::Format_RGBA8888_Premultiplied);
    if (sheet.isNull()) throw SelvarinAgentFailure::invalid();
    sheet.fill(QColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 255));
    {
        // The inner block ends the painter before the sheet is encoded below.
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::white);
        const QFont first = VisualDrawing::labelFont(19);
        const QFont second = VisualDrawing::labelFont(11);
        for (std::size_t i = 0; i < page.size(); ++i) {
            stopIfCancelled(services);
            const ComparisonSheetLayout::Tile& tile = layout.tiles[i];
            const QImage picture = VisualDrawing::wrap(*drawn[i].picture);
            painter.drawImage(QRectF(tile.image.x, tile.image.y, tile.image.width, tile.image.height), picture);
            painter.setFont(first);
            // The point given is the text's baseline: a tile starting at y 100 has its two lines
            // at 116 and 130.
            painter.drawText(QPointF(tile.bounds.x + 8, tile.bounds.y + 16), QString::fromStdString(firstLine(page[i])));
            painter.setFont(second);
            painter.drawText(QPointF(tile.bounds.x + 8, tile.bounds.y + 30),
                             QString::fromStdString(secondLine(page[i])));
        }
    }

    // The check at load time covers only that moment. This one catches a file that changed while
    // later shots were loaded or the sheet was painted.
    for (const Drawn& d : drawn) {
        if (FaceSourceStamp::read(*d.photo, root) != d.stamp) throw FaceReviewFailure::sourceChanged();
    }
    try {
        packet.jpeg = imaging::JpegCodec::encode(VisualDrawing::toImage(sheet), kQuality);
    } catch (const imaging::ImageError&) {
        throw SelvarinAgentFailure::invalid();  // the encoder failed: no sheet
    }
    // An oversized sheet is refused, not encoded again at a lower quality.
    if (packet.jpeg.empty() || packet.jpeg.size() > kMaximumJpegBytes) throw SelvarinAgentFailure::invalid();
    return packet;
}

}  // namespace selvarin::VisualSelection
