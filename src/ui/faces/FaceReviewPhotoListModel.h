// The rows of the face review sheet's photo list: the four lines of each
// photo's row (name, detail, issue, proposal) with its ID, drawn by
// FaceReviewPhotoRowDelegate; the list view shows the name as its text.
// Main thread only.
#pragma once

#include "faces/sheet/FaceReviewSheetModel.h"
#include "platform/Uuid.h"
#include "ui/widgets/QtStrings.h"

#include <QAbstractListModel>

#include <vector>

namespace selvarin::ui {

class FaceReviewPhotoListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    static constexpr int kLinesRole = Qt::UserRole + 1;

    void setRows(std::vector<FaceReviewRowLines> lines, std::vector<platform::Uuid> ids) {
        if (lines == lines_ && ids == ids_) return;
        beginResetModel();
        lines_ = std::move(lines);
        ids_ = std::move(ids);
        endResetModel();
    }
    const std::vector<platform::Uuid>& ids() const noexcept { return ids_; }
    const FaceReviewRowLines& lines(int row) const { return lines_[static_cast<std::size_t>(row)]; }
    int rowOf(const platform::Uuid& id) const {
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] == id) return static_cast<int>(i);
        return -1;
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) return {};
        const FaceReviewRowLines& l = lines_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(l.name);
        if (role == Qt::ToolTipRole) return qs(l.name);
        return {};
    }

private:
    std::vector<FaceReviewRowLines> lines_;
    std::vector<platform::Uuid> ids_;
};

}  // namespace selvarin::ui
