#pragma once
#include <QPalette>
#include <optional>

namespace murmelo {

// The application's palette for the chosen window theme. Our windows and floating cards read
// the application palette; the tray icon sits on the desktop's panel, so it reads the palette
// the desktop gave us, which is kept aside before the first change.
namespace AppPalette {

void setDark(bool dark);
// What our windows show now.
bool isDark();
// The palette before the program set one (the current one while it has set none).
QPalette desktopPalette();
bool desktopIsDark();
// Whether the windows that draw their own colours (the introduction, the quick panel, the
// cards) are dark: the theme the user chose once one is applied, else the desktop's scheme.
bool drawnDark();
// The theme the user chose for them; none follows the desktop's scheme.
void setDrawnTheme(std::optional<bool> dark);
// Whether a palette's window colour is a dark one.
bool isDarkPalette(const QPalette& palette);

}  // namespace AppPalette
}  // namespace murmelo
