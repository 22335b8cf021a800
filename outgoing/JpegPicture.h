#pragma once

// Decodes a JPEG picture (the small one beside "Speed Dial") with libjpeg. Damaged or hostile
// data gives a null image, never a crash.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace veltrin {

QImage DecodeJpeg(const QByteArray &data, QString *error = nullptr);

} // namespace veltrin
