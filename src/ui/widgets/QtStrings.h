// The one way the screens turn the program's texts into Qt's: the models
// hand UTF-8 (std::string, string literals, string views), the widgets show
// QString. Any thread.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace selvarin::ui {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QString qs(const char* text) { return QString::fromUtf8(text); }
inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace selvarin::ui
