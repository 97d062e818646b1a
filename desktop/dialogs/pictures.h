// The pictures of the message boxes and notices, drawn from the style's standard icons in
// the size of the screen's DPI band.
#pragma once

class QLabel;

enum class PictureKind { kInformation, kError, kQuestion };

// The given DPI, or for 0 the screen's logical DPI (96 without a screen).
float ScreenDpi(float dpi);

// dpi 0 takes the screen's logical DPI.
void SetPicture(QLabel* label, PictureKind kind, float dpi);
