// The off-screen images of the drawing layer, for the windows that show them (display mutex
// held for every call).
#pragma once

#include <QImage>

// The off-screen map, painting finished; its drawing area is draw::width() × draw::height().
const QImage& display_image();
// Copies the thumbnail's drawing buffer into out and clears the buffer to black.
void display_thumbnail_take(QImage* out);
