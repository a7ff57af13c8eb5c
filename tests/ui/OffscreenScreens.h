// More displays for the offscreen platform, as plugging in monitors does: the
// platform's own run-time screen configuration ("setConfiguration" of its
// native interface), put back as it was when the object goes. Only the
// offscreen platform has it; elsewhere available() is false.
#pragma once

#include <QJsonObject>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

namespace selvarin::testing {

class OffscreenScreens {
public:
    OffscreenScreens();
    ~OffscreenScreens();
    OffscreenScreens(const OffscreenScreens&) = delete;
    OffscreenScreens& operator=(const OffscreenScreens&) = delete;

    bool available() const noexcept { return set_ != nullptr; }
    // Replaces the displays by these, each by name and geometry; the first is the primary one.
    bool set(const std::vector<std::pair<QString, QRect>>& screens);

private:
    using Get = QJsonObject (*)(void*);
    using Set = void (*)(const QJsonObject&, void*);
    void* native_ = nullptr;
    Get get_ = nullptr;
    Set set_ = nullptr;
    QJsonObject original_;
};

}  // namespace selvarin::testing
