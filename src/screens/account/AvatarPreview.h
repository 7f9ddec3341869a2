#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace calmora {

// The largest picture the avatar chooser reads, in pixels: beyond it decoding would take too long and too
// much memory for a 88 x 88 preview.
constexpr qint64 kMaxAvatarSourcePixels = 64'000'000;

// The picture file at `path` drawn into a `side` x `side` square (its proportions are not kept) and passed
// once through PNG, as the avatar chooser shows it and hands it on. Nothing when the file is no picture
// that can be decoded, or has more than kMaxAvatarSourcePixels. Slow for big files: run it off the
// interface thread.
std::optional<QImage> loadAvatarPreview(const QString& path, int side = 88);

} // namespace calmora
