/*
 * Builds the point rings that outline a skinned button and turns them into window regions and
 * bevel colours. Build empties the rings, works on inclusive right and bottom pixels, lets one
 * builder fill the rings and then closes them, so a ring handed out after it ends on its first
 * point. The editing methods change single points and leave closing to CloseRings, which
 * CreateRegion runs again before it makes a polygon. The free functions hold no state: BevelColor
 * gets an edge's direction from EdgeAngle and mixes two colours through BlendColor.
 */
#include "controls/VtxShape.h"

#include <QPolygon>

#include <cmath>
#include <numbers>

namespace {
constexpr int kInsets[CVtxShape::kRings] = {0, 1, 2, 4};
constexpr double kPi = std::numbers::pi;

// Rounds a non-negative coordinate to the closest pixel, halves upward: 2.4 gives 2 and 2.5 gives
// 3.
int nearest(double v)
{
    return static_cast<int>(v + 0.5); // truncation toward zero, as the outline builder rounds
}
} // namespace

int CVtxShape::GetPointCount(int ring) const
{
    return validRing(ring) ? static_cast<int>(m_rings[static_cast<size_t>(ring)].size()) : 0;
}

// A bad ring or index yields the point (0, 0), which looks like a real corner, so callers should
// bound their loops with GetPointCount.
CVtxPoint CVtxShape::GetPoint(int ring, int index) const
{
    if (!validRing(ring) || index < 0 || index >= GetPointCount(ring))
        return {};
    return m_rings[static_cast<size_t>(ring)][static_cast<size_t>(index)];
}

void CVtxShape::SetPoint(int ring, int index, const CVtxPoint& point)
{
    if (validRing(ring) && index >= 0 && index < GetPointCount(ring))
        m_rings[static_cast<size_t>(ring)][static_cast<size_t>(index)] = point;
}

// An index equal to the point count is accepted and appends; the other index methods stop one
// lower.
void CVtxShape::InsertPoint(int ring, int index, const CVtxPoint& point)
{
    if (validRing(ring) && index >= 0 && index <= GetPointCount(ring))
        m_rings[static_cast<size_t>(ring)].insert(m_rings[static_cast<size_t>(ring)].begin() + index, point);
}

void CVtxShape::AddPoint(int ring, const CVtxPoint& point)
{
    if (validRing(ring))
        m_rings[static_cast<size_t>(ring)].push_back(point);
}

void CVtxShape::RemovePoint(int ring, int index)
{
    if (validRing(ring) && index >= 0 && index < GetPointCount(ring))
        m_rings[static_cast<size_t>(ring)].erase(m_rings[static_cast<size_t>(ring)].begin() + index);
}

void CVtxShape::FreePoints()
{
    for (auto& ring : m_rings)
        ring.clear();
}

// True when the rings are non-empty and equally long, so that one index can be used across them
// all.
bool CVtxShape::IsValid() const
{
    if (m_rings[0].empty())
        return false;
    for (const auto& ring : m_rings)
        if (ring.size() != m_rings[0].size())
            return false;
    return true;
}

// Repeats the first point at the end. A ring already closed, or holding one point, stays as it is,
// so repeated calls add nothing.
void CVtxShape::CloseRings()
{
    for (auto& ring : m_rings)
        if (!ring.empty() && !(ring.back() == ring.front()))
            ring.push_back(ring.front());
}

void CVtxShape::Copy(const CVtxShape& other)
{
    if (&other == this)
        return;
    m_rings = other.m_rings;
}

// For an unknown kind the old points are already gone and the rings stay empty, which makes
// IsValid false.
void CVtxShape::Build(int left, int top, int right, int bottom, int kind)
{
    FreePoints();
    // The builders work on the last pixel column and row.
    const int r = right - 1;
    const int b = bottom - 1;
    switch (kind) {
    case VtxShapeRectangle: buildRectangle(left, top, r, b); break;
    case VtxShapeDiamond: buildDiamond(left, top, r, b); break;
    case VtxShapeCircle: buildCircle(left, top, r, b, 0); break;
    case VtxShapeStadium: buildStadium(left, top, r, b, 0); break;
    default: return;
    }
    CloseRings();
}

void CVtxShape::buildRectangle(int l, int t, int r, int b)
{
    for (int k = 0; k < kRings; ++k) {
        const int d = kInsets[k];
        m_rings[static_cast<size_t>(k)] = {{l + d, t + d}, {r - d, t + d}, {r - d, b - d}, {l + d, b - d}};
    }
}

// Centres a square box of side m along the longer axis and joins the middles of its sides.
// Build(0, 0, 101, 41, VtxShapeDiamond) gives r = 100, b = 40, m = 40 and x0 = 30, so ring 0 is
// (30, 20), (50, 0), (70, 20), (50, 40) before closing.
void CVtxShape::buildDiamond(int l, int t, int r, int b)
{
    int x0 = l, y0 = t, m;
    if (r > b) {
        m = b;
        x0 = (r - b) / 2;
    } else {
        m = r;
        y0 = (b - r) / 2;
    }
    for (int k = 0; k < kRings; ++k) {
        const int d = kInsets[k];
        m_rings[static_cast<size_t>(k)] = {
            {x0 + d, y0 + m / 2}, {x0 + m / 2, y0 + d}, {x0 + m - d, y0 + m / 2}, {x0 + m / 2, y0 + m - d}};
    }
}

void CVtxShape::buildCircle(int l, int t, int r, int b, int count)
{
    const int cx = l + (r - l) / 2;
    const int cy = t + (b - t) / 2;
    const int radius = r > b ? cy : cx;
    // Build passes 0, so the radius sets the number of points: radius 20 gives 20 points. The
    // inset rings use the same n, so equal indexes lie at equal angles.
    const int n = count >= 2 ? count : nearest(radius);
    if (n <= 0)
        return;
    for (int k = 0; k < kRings; ++k) {
        const double ri = radius - kInsets[k];
        for (int j = 0; j < n; ++j) {
            const double a = j * 2 * kPi / n;
            m_rings[static_cast<size_t>(k)].push_back({nearest(std::cos(a) * ri + cx), nearest(std::sin(a) * ri + cy)});
        }
    }
}

// Makes two half circles; the straight sides are just the polygon edges between them. For Build(0,
// 0, 101, 41, VtxShapeStadium) the radius is 20, c1 is (80, 20), c2 is (20, 20), and each half
// gets 11 points.
void CVtxShape::buildStadium(int l, int t, int r, int b, int count)
{
    int radius;
    CVtxPoint c1, c2;
    double start;
    if (r > b) {
        radius = t + (b - t) / 2;
        c1 = {r - radius, radius};
        c2 = {radius, radius};
        // With y growing downward, this start sends the first half from the top over the right
        // side to the bottom, and the second back up over the left. The tall case starts at 0 and
        // draws the lower half first.
        start = 3 * kPi / 2;
    } else {
        radius = l + (r - l) / 2;
        c1 = {radius, b - radius};
        c2 = {radius, radius};
        start = 0;
    }
    const int n = count >= 1 ? count : nearest(radius);
    if (n <= 0)
        return;
    for (int k = 0; k < kRings; ++k) {
        const double ri = radius - kInsets[k];
        for (int j = 0; j <= n / 2; ++j) {
            const double a = j * 2 * kPi / n + start;
            m_rings[static_cast<size_t>(k)].push_back(
                {nearest(std::cos(a) * ri + c1.x), nearest(std::sin(a) * ri + c1.y)});
        }
        // Index n / 2 is used again, now around c2; that repeat draws the straight side from one
        // half circle to the other.
        for (int j = n / 2; j <= n; ++j) {
            const double a = j * 2 * kPi / n + start;
            m_rings[static_cast<size_t>(k)].push_back(
                {nearest(std::cos(a) * ri + c2.x), nearest(std::sin(a) * ri + c2.y)});
        }
    }
}

// Closes all the rings, not just the requested one, so point counts may grow by one after this
// call.
QRegion CVtxShape::CreateRegion(int ring)
{
    CloseRings();
    if (!validRing(ring) || m_rings[static_cast<size_t>(ring)].empty())
        return {};
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(m_rings[static_cast<size_t>(ring)].size()));
    for (const CVtxPoint& p : m_rings[static_cast<size_t>(ring)])
        polygon.append(p);
    return QRegion(polygon, Qt::OddEvenFill);
}

// Moves the atan2 result from the range -pi to pi into 0 to 2 pi; the first argument is the sine
// part.
double EdgeAngle(double a, double b)
{
    double angle = std::atan2(a, b);
    if (angle < 0)
        angle += 2 * kPi;
    return angle;
}

// Weight 1 gives the first colour and 0 the second. The fraction is cut off: 255 and 0 at weight
// 0.5 give 127. The top byte of the result is 0.
uint32_t BlendColor(uint32_t first, uint32_t second, double weight)
{
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c1 = (first >> shift) & 0xFF;
        const double c2 = (second >> shift) & 0xFF;
        const auto channel = static_cast<uint32_t>(c1 * weight + (1 - weight) * c2);
        result |= (channel & 0xFF) << shift;
    }
    return result;
}

// The order of p and q matters, since swapping them turns the edge's direction around. On a
// rectangle ring, the top edge from (0, 0) to (10, 0) has angle 3 pi / 2, c = pi / 2 and d = pi /
// 4, so colourB gets a weight of about 0.85. The bottom edge, running the other way, gives it
// about 0.15.
uint32_t BevelColor(const CVtxPoint& p, const CVtxPoint& q, uint32_t colourA, uint32_t colourB)
{
    const double angle = EdgeAngle(p.x - q.x, q.y - p.y);
    const double c = 2 * kPi - angle;
    const double d = std::fabs(3 * kPi / 4 - c);
    const double weight = (std::cos(d) + 1) / 2;
    return BlendColor(colourB, colourA, weight);
}
