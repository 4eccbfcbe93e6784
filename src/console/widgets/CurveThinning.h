#pragma once
// Thinning of a curve's old points, so that a curve fed once a second for a month stays small
// without changing what it looks like. A line simplification with a bounded error: the points kept
// are joined by straight lines, and every point left out lies within the tolerance (in y) of the
// line that now passes its x. So every change larger than the tolerance stays where it was, a
// step, a spike or the bend where a plateau turns into a ramp alike, while a plateau or a ramp
// needs only its ends. Keeping the lowest and highest point of each minute instead (an envelope)
// would redraw a bend inside a minute as a slope that misses the real curve by the whole bend.
// A point that is not finite (a gap in the curve) is kept and ends a run, so gaps stay gaps.
#include <vector>

struct TCurvePoint {
    double X = 0;
    double Y = 0;
};

// points sorted by X; the first and last point of every run between gaps are kept. Linear in the
// number of points: each kept point is followed by the farthest point that a line from it can
// reach within the tolerance of every point in between.
std::vector<TCurvePoint> ThinCurvePoints(const std::vector<TCurvePoint>& points, double tolerance);
