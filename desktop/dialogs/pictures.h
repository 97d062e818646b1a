// The pictures of the message boxes and notices, drawn from the style's standard icons in
// the size of the screen's DPI band.
#pragma once

class QLabel;

enum class PictureKind { kInformation, kError, kQuestion };

// dpi 0 takes the screen's logical DPI.
void SetPicture(QLabel* label, PictureKind kind, float dpi);
