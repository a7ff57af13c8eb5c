#include "ui/simple/GroupRowPictures.h"

#include "imaging/AsyncThumbnail.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace selvarin::ui {
namespace {

// How many rows beyond those in view get their picture, so a short scroll finds them drawn.
constexpr int kMargin = 6;
// How many rows beyond those in view keep theirs: a row further off lets its
// picture go (its icon the symbol again), so that scrolling through a
// wedding's groups does not keep a picture of every row passed. Scrolled back
// into view, it asks again (the image cache's preview, when still kept, at once).
constexpr int kKeptMargin = 60;

QIcon pictureIcon(const imaging::Image& image) {
    const QImage view(image.data(), image.width(), image.height(), static_cast<qsizetype>(image.stride()),
                      image.format() == imaging::PixelFormat::rgba8 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int side = GroupRowPictures::kPreviewPixels;
    const QImage filled = view.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The middle square: every row's picture fills the same square.
    const QImage square = filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
    return QIcon(QPixmap::fromImage(square));
}

}  // namespace

GroupRowPictures::GroupRowPictures(QListWidget& list, imaging::ImageCache& cache, platform::MainQueue& mainQueue)
    : QObject(&list), list_(list), viewport_(list.viewport()), cache_(cache), mainQueue_(mainQueue) {
    connect(list_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadVisible(); });
    viewport_->installEventFilter(this);
}

GroupRowPictures::~GroupRowPictures() = default;

void GroupRowPictures::setRows(std::vector<Row> rows, bool recreated) {
    std::unordered_map<std::string, Picture> kept;
    std::vector<std::string> carried;  // new items of pictures already there
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int index = static_cast<int>(i);
        const auto found = pictures_.find(row.groupID);
        const bool same = found != pictures_.end() && row.file && found->second.file == *row.file;
        if (same) {
            Picture picture = std::move(found->second);
            pictures_.erase(found);
            picture.row = index;
            // A new item shows the symbol: it gets the picture already there.
            if (kept.emplace(row.groupID, std::move(picture)).second && recreated) carried.push_back(row.groupID);
            continue;
        }
        // The same item whose file changed goes back to the symbol until its new picture arrives.
        if (!recreated && found != pictures_.end() && found->second.shown) showSymbol(index);
    }
    pictures_ = std::move(kept);
    rows_ = std::move(rows);
    for (const std::string& groupID : carried) arrived(groupID);
    // The list lays its new items out first: the rows in view are known then.
    QTimer::singleShot(0, this, [this] { loadVisible(); });
    loadVisible();
}

void GroupRowPictures::loadVisible() {
    const int count = list_.count();
    if (count == 0 || rows_.empty()) return;
    QWidget* viewport = list_.viewport();
    const QModelIndex top = list_.indexAt(QPoint(1, 1));
    const QModelIndex bottom = list_.indexAt(QPoint(1, std::max(1, viewport->height() - 2)));
    const int rowHeight = std::max(1, list_.sizeHintForRow(0));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : std::min(count - 1, first + viewport->height() / rowHeight + 1);
    const int end = std::min({count - 1, last + kMargin, static_cast<int>(rows_.size()) - 1});
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        const int row = it->second.row;
        if (row >= first - kKeptMargin && row <= last + kKeptMargin) {
            ++it;
            continue;
        }
        if (it->second.shown) showSymbol(row);
        it = pictures_.erase(it);
    }
    for (int index = std::max(0, first - kMargin); index <= end; ++index) {
        const Row& row = rows_[static_cast<std::size_t>(index)];
        if (!row.file || pictures_.count(row.groupID)) continue;
        Picture& picture = pictures_[row.groupID];
        picture.file = *row.file;
        picture.row = index;
        const std::string groupID = row.groupID;
        picture.thumbnail = std::make_unique<imaging::AsyncThumbnail>(cache_, mainQueue_, *row.file, kPreviewPixels,
                                                                      [this, groupID] { arrived(groupID); });
        picture.thumbnail->load();
    }
}

bool GroupRowPictures::showsPicture(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return false;
    const auto found = pictures_.find(rows_[static_cast<std::size_t>(row)].groupID);
    return found != pictures_.end() && found->second.shown;
}

std::optional<std::filesystem::path> GroupRowPictures::file(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].file;
}

bool GroupRowPictures::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) loadVisible();
    return QObject::eventFilter(watched, event);
}

void GroupRowPictures::showSymbol(int row) {
    if (QListWidgetItem* item = list_.item(row))
        item->setIcon(simpleSymbolIcon(QStringLiteral("photo"), kIconSize, currentTheme()(SelvarinColorRole::secondaryText)));
}

void GroupRowPictures::arrived(const std::string& groupID) {
    const auto found = pictures_.find(groupID);
    if (found == pictures_.end()) return;
    Picture& picture = found->second;
    QListWidgetItem* item = list_.item(picture.row);
    if (!item) return;
    const auto& image = picture.thumbnail->image();
    if (!image) {
        if (picture.shown) showSymbol(picture.row);
        picture.shown = false;
        return;
    }
    item->setIcon(pictureIcon(*image));
    picture.shown = true;
}

}  // namespace selvarin::ui
