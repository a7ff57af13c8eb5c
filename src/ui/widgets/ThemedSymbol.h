// The application's symbols drawn in the colour in force at the moment they
// are painted, not when they were made: a switch of brightness mode or colour
// theme recolours every one of them at the repaint the palette change brings,
// with nothing for a view to redraw or listen for. A symbol on a control
// takes a colour role of the theme the window draws with; a symbol standing
// on its own takes the colour text has where it stands (a fixed dark area
// gives its own). A disabled one is drawn faded, as its title or text is.
// Names of the simple interface's set are drawn too. Main thread only.
#pragma once

#include "model/SelvarinTheme.h"

#include <QIcon>
#include <QLabel>
#include <QString>

namespace selvarin::ui {

// An icon of the symbol `name`, at most `size` device-independent pixels, in `role`.
QIcon themedSymbolIcon(const QString& name, int size, SelvarinColorRole role = SelvarinColorRole::text);

// A symbol standing on its own beside the controls it names, in the text
// colour of a label there (style sheet rules for labels apply to it),
// centred in its height, `size` pixels wide.
class ThemedSymbolLabel final : public QLabel {
    Q_OBJECT
public:
    ThemedSymbolLabel(const QString& name, int size, QWidget* parent = nullptr);
    const QString& symbol() const noexcept { return name_; }
    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int size_;
};

}  // namespace selvarin::ui
