#include "console/widgets/CurveThinning.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

bool Finite(const TCurvePoint& point) {
    return std::isfinite(point.X) && std::isfinite(point.Y);
}

// The index of the farthest point of points[from + 1, to) that a line from points[from] reaches
// with every point in between within tolerance of it. The slopes that keep the points passed so
// far within tolerance form an interval, narrowed by each point; a point whose own slope lies
// outside it cannot be the line's end.
std::size_t FarthestReach(const std::vector<TCurvePoint>& points, std::size_t from, std::size_t to,
                          double tolerance) {
    const TCurvePoint& start = points[from];
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();
    std::size_t reach = from + 1;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double dx = points[i].X - start.X;
        const double dy = points[i].Y - start.Y;
        if (!(dx > 0)) {
            // At the start's x no line passes between: it is kept unless it is the next point
            // and lies within tolerance, so a vertical step keeps both its points.
            if (i == from + 1 && std::abs(dy) <= tolerance)
                continue;
            return i == from + 1 ? i : reach;
        }
        const double slope = dy / dx;
        if (i > from + 1 && (slope < lowest || slope > highest))
            return reach;
        reach = i;
        lowest = std::max(lowest, (dy - tolerance) / dx);
        highest = std::min(highest, (dy + tolerance) / dx);
        if (lowest > highest)
            return reach;
    }
    return reach;
}

// Appends the kept points of points[from, to), all finite, in order.
void KeepOfRun(const std::vector<TCurvePoint>& points, std::size_t from, std::size_t to,
               double tolerance, std::vector<TCurvePoint>& kept) {
    std::size_t at = from;
    kept.push_back(points[at]);
    while (at + 1 < to) {
        at = FarthestReach(points, at, to, tolerance);
        kept.push_back(points[at]);
    }
}

} // namespace

std::vector<TCurvePoint> ThinCurvePoints(const std::vector<TCurvePoint>& points, double tolerance) {
    std::vector<TCurvePoint> kept;
    std::size_t from = 0;
    while (from < points.size()) {
        if (!Finite(points[from])) {
            kept.push_back(points[from++]);
            continue;
        }
        std::size_t to = from + 1;
        while (to < points.size() && Finite(points[to]))
            ++to;
        KeepOfRun(points, from, to, tolerance, kept);
        from = to;
    }
    return kept;
}
