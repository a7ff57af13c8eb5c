// The pictures of a group list's rows (the simple sidebar): each row in view,
// and a few either side, asks the image cache for its representative's small
// preview, decoded off the main thread (a RAW file's embedded preview
// included), and shows it as its icon once it arrives; the "photo" symbol
// until then and for a file that cannot be read. A row keeps its picture and
// its request while its group and file stay the same, so a refresh decodes
// nothing again; a row scrolled far out of view lets its picture go, so
// that what is kept does not grow with the rows passed. Main thread only.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QListWidget;

namespace selvarin::imaging {
class AsyncThumbnail;
class ImageCache;
}  // namespace selvarin::imaging

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class GroupRowPictures final : public QObject {
public:
    static constexpr int kIconSize = 40;
    static constexpr int kPreviewPixels = 80;

    struct Row {
        std::string groupID;
        std::optional<std::filesystem::path> file;  // none: the symbol
    };

    // `list`, `cache` and `mainQueue` must outlive this object.
    GroupRowPictures(QListWidget& list, imaging::ImageCache& cache, platform::MainQueue& mainQueue);
    ~GroupRowPictures() override;

    // The list's rows now, one per item in order. `recreated`: every item is
    // new (it shows the symbol); otherwise only rows whose group or file
    // changed get their icon again. Requests the pictures of the rows in view.
    void setRows(std::vector<Row> rows, bool recreated);
    // Requests the pictures of the rows in view and a few either side.
    void loadVisible();
    // Whether the row's icon is its photo (not the symbol).
    bool showsPicture(int row) const;
    // The file the row's picture is of, as last handed on; none for the symbol or a row not there.
    std::optional<std::filesystem::path> file(int row) const;
    // Rows whose picture is requested or kept now.
    std::size_t requested() const noexcept { return pictures_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Picture {
        std::filesystem::path file;
        int row = 0;
        std::unique_ptr<imaging::AsyncThumbnail> thumbnail;
        bool shown = false;
    };
    void showSymbol(int row);
    void arrived(const std::string& groupID);

    QListWidget& list_;
    QObject* viewport_;  // the list's, compared only (it may be going while the list is)
    imaging::ImageCache& cache_;
    platform::MainQueue& mainQueue_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, Picture> pictures_;  // by group ID
};

}  // namespace selvarin::ui
