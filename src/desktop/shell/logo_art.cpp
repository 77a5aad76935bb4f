#include "desktop/shell/logo_art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QVector3D>

namespace fenwa::desktop::LogoArt {
namespace {

constexpr int kMaskSide = 192;
constexpr int kSurveySide = 96;
// Colours closer than this count as one.
constexpr double kSameColor = 0.12;

constexpr int kIconSide = 1024;
constexpr QRectF kPlate(100, 90, 824, 824);
constexpr double kPlateRadius = 185;

using Rgb = QVector3D;

// A logo stretched to a square.
class Pixels {
 public:
  Pixels(const QImage& logo, int side)
      : image_(logo.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32)) {}

  int side() const { return image_.width(); }
  double alpha(QPoint at) const { return qAlpha(image_.pixel(at)) / 255.0; }
  Rgb color(QPoint at) const {
    const QColor color = image_.pixelColor(at);
    return color.alpha() > 0 ? Rgb(color.redF(), color.greenF(), color.blueF()) : Rgb();
  }

 private:
  QImage image_;
};

double distance(const Rgb& a, const Rgb& b) { return a.distanceToPoint(b) / std::numbers::sqrt3; }

// The commonest colour on a ring inside the edge, when most of that ring is opaque.
std::optional<Rgb> background(const Pixels& pixels) {
  struct Bucket {
    int count = 0;
    Rgb sum;
  };
  const int nearEdge = static_cast<int>(pixels.side() * 0.15);
  const int farEdge = pixels.side() - nearEdge - 1;
  const int step = std::max(1, (pixels.side() - 2 * nearEdge) / 12);
  std::map<std::tuple<int, int, int>, Bucket> buckets;
  int samples = 0;
  int opaque = 0;
  for (int t = nearEdge; t <= farEdge; t += step) {
    for (const QPoint at :
         {QPoint(t, nearEdge), QPoint(t, farEdge), QPoint(nearEdge, t), QPoint(farEdge, t)}) {
      ++samples;
      if (pixels.alpha(at) <= 0.6) continue;
      ++opaque;
      const Rgb color = pixels.color(at);
      Bucket& bucket = buckets[{int(color.x() * 8), int(color.y() * 8), int(color.z() * 8)}];
      ++bucket.count;
      bucket.sum += color;
    }
  }
  if (opaque <= 2 * samples / 3) return std::nullopt;
  const Bucket commonest = std::ranges::max(buckets | std::views::values, std::less(), &Bucket::count);
  return commonest.sum / static_cast<float>(commonest.count);
}

// Whether every corner is opaque and coloured like an edge beside it.
bool squareCorners(const Pixels& pixels) {
  const int n = pixels.side();
  const QPoint corners[] = {{1, 1}, {n - 2, 1}, {1, n - 2}, {n - 2, n - 2}};
  return std::ranges::all_of(corners, [&](QPoint corner) {
    const auto matches = [&](QPoint at) {
      return distance(pixels.color(at), pixels.color(corner)) < kSameColor;
    };
    const auto matchesAt = [&](int offset) {
      return matches({corner.x() < 2 ? offset : n - offset - 1, corner.y()}) ||
             matches({corner.x(), corner.y() < 2 ? offset : n - offset - 1});
    };
    return pixels.alpha(corner) >= 0.9 && (matchesAt(n / 4) || matchesAt(n / 2));
  });
}

// How much of each pixel belongs to the mark rather than to the background.
class Mask {
 public:
  explicit Mask(const Pixels& pixels) {
    const auto behind = background(pixels);
    for (int y = 0; y < kMaskSide; ++y) {
      for (int x = 0; x < kMaskSide; ++x) {
        const double apart = behind ? (distance(pixels.color({x, y}), *behind) - kSameColor) * 4 : 1;
        values_.push_back(pixels.alpha({x, y}) * std::clamp(apart, 0.0, 1.0));
        if (values_.back() <= 0.5) continue;
        ++marked_;
        bounds_ |= QRect(x, y, 1, 1);
      }
    }
  }

  double markedShare() const { return static_cast<double>(marked_) / (kMaskSide * kMaskSide); }
  const QRect& bounds() const { return bounds_; }

  double meanOf(const QRectF& box) const {
    double sum = 0;
    int samples = 0;
    for (int row = 0; box.top() + row < box.bottom(); ++row) {
      for (int column = 0; box.left() + column < box.right(); ++column, ++samples) {
        const QPoint at(static_cast<int>(box.left() + column), static_cast<int>(box.top() + row));
        if (QRect(0, 0, kMaskSide, kMaskSide).contains(at)) sum += values_[at.y() * kMaskSide + at.x()];
      }
    }
    return samples > 0 ? sum / samples : 0;
  }

 private:
  std::vector<double> values_;
  int marked_ = 0;
  QRect bounds_;
};

// A mark of its own gets a white margin, a square logo fills the plate, and one with corners of its own is
// drawn so large that the plate cuts them off.
double insetOf(const QImage& logo) {
  if (logo.isNull()) return 0;
  const Pixels pixels(logo, kSurveySide);
  if (!background(pixels)) return kPlate.width() * 0.14;
  return squareCorners(pixels) ? 0 : kPlate.width() * -0.04;
}

QPainterPath platePath() {
  QPainterPath plate;
  plate.addRoundedRect(kPlate, kPlateRadius, kPlateRadius);
  return plate;
}

// Drawn small and enlarged, which blurs it. The same for every logo, so it is drawn once.
const QImage& plateShadow() {
  static const QImage shadow = [] {
    constexpr int kShrink = 24;
    QImage small(kIconSide / kShrink, kIconSide / kShrink, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    QPainter painter(&small);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWindow(0, 0, kIconSide, kIconSide);
    painter.fillPath(platePath().translated(0, 10), QColor::fromRgbF(0, 0, 0, 0.28F));
    return small;
  }();
  return shadow;
}

// Drawn at the size that it is shown at: enlarging it from one size would cost a large image for each use.
QImage drawDockIcon(const QImage& logo, int side) {
  const QPainterPath plate = platePath();
  const double inset = insetOf(logo);
  const QTransform toSide = QTransform::fromScale(double(side) / kIconSide, double(side) / kIconSide);

  // Filling the plate with a picture smooths its edge, which clipping would not.
  QImage face(side, side, QImage::Format_RGB32);
  face.fill(Qt::white);
  QPainter facePainter(&face);
  facePainter.setRenderHint(QPainter::SmoothPixmapTransform);
  facePainter.setTransform(toSide);
  facePainter.drawImage(kPlate.adjusted(inset, inset, -inset, -inset), logo);
  facePainter.end();

  QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.drawImage(icon.rect(), plateShadow());
  painter.fillPath(toSide.map(plate), face);
  painter.strokePath(toSide.map(plate), QPen(QColor::fromRgbF(0, 0, 0, 0.08F), 2.0 * side / kIconSide));
  painter.end();
  return icon;
}

}  // namespace

QImage menuBarTemplate(const QImage& logo, int points) {
  if (logo.isNull()) return {};
  const Mask mask(Pixels(logo, kMaskSide));
  if (mask.markedShare() <= 0.02 || mask.markedShare() >= 0.8) return {};

  const int side = std::max(mask.bounds().width(), mask.bounds().height());
  const int half = std::max(1, side / 12) + side / 2;
  const QPointF origin = mask.bounds().center() - QPoint(half, half);
  QImage icon(2 * points, 2 * points, QImage::Format_ARGB32);
  const double scale = 2.0 * half / icon.width();
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      const double cover = mask.meanOf({origin + QPointF(x, y) * scale, QSizeF(scale, scale)});
      icon.setPixel(x, y, qRgba(0, 0, 0, static_cast<int>(cover * 255)));
    }
  }
  icon.setDevicePixelRatio(2);
  return icon;
}

QImage dockIcon(const QImage& logo, int side) {
  // The splash screen and the status item ask for the icons of the same logo as the application starts.
  struct Drawn {
    qint64 logo;
    int side;
    QImage icon;
  };
  static std::vector<Drawn> kept;
  const auto found = std::ranges::find_if(
      kept, [&](const Drawn& drawn) { return drawn.logo == logo.cacheKey() && drawn.side == side; });
  if (found != kept.end()) return found->icon;
  std::erase_if(kept, [&](const Drawn& drawn) { return drawn.logo != logo.cacheKey(); });
  return kept.emplace_back(logo.cacheKey(), side, drawDockIcon(logo, side)).icon;
}

}  // namespace fenwa::desktop::LogoArt
