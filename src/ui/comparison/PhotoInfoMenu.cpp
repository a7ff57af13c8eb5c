#include "ui/comparison/PhotoInfoMenu.h"

#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "workspace/comparison/PhotoInfoOverlay.h"
#include "workspace/comparison/WorkspaceControls.h"

#include <QMenu>

#include <utility>

namespace selvarin::ui {

void fillPhotoInfoMenu(QMenu& menu, DisplaySettings& display, const StoreCore& core, QObject* context) {
    menu.clear();
    const QString current = QString::fromUtf8(PhotoInfoOverlay::modeName(display.state().photoInfoOverlayMode));
    menu.addAction(QStringLiteral("I：次の情報を表示（現在：") + current + QStringLiteral("）"), context,
                   [&display] { display.cyclePhotoInfoOverlay(); });
    menu.addSeparator();
    menu.addAction(QString::fromUtf8(WorkspaceControls::kPhotoInfoCorners))->setEnabled(false);
    const std::pair<const char*, PhotoInfoOverlayCorner> corners[] = {{"左上", PhotoInfoOverlayCorner::topLeft},
                                                                      {"右上", PhotoInfoOverlayCorner::topRight},
                                                                      {"右下", PhotoInfoOverlayCorner::bottomRight},
                                                                      {"左下", PhotoInfoOverlayCorner::bottomLeft}};
    const PhotoInfoOverlayCorner now = core.displaySettings().photoInfoOverlayCorner;
    for (const auto& [name, corner] : corners) {
        const PhotoInfoOverlayCorner chosen = corner;
        menu.addAction(QString::fromUtf8(name) + (corner == now ? QStringLiteral(" ✓") : QString()), context,
                       [&display, chosen] { (void)display.setPhotoInfoOverlayCorner(chosen); });
    }
}

}  // namespace selvarin::ui
