/*
 * Checks the outline rings CVtxShape builds for rectangle, diamond, circle and stadium, and the
 * colour helpers for bevelled edges. The parameterised cases build a shape at the origin, copy one
 * ring out point by point and compare it with a literal list, so the order of the points and the
 * repeated closing point both count. The other tests cover rebuilding, validity, a region made
 * from a large ring and blending by edge direction.
 */
#include <gtest/gtest.h>

#include "controls/VtxShape.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {
std::vector<CVtxPoint> ring(const CVtxShape& shape, int k)
{
    std::vector<CVtxPoint> points;
    for (int i = 0; i < shape.GetPointCount(k); ++i)
        points.push_back(shape.GetPoint(k, i));
    return points;
}
using P = std::vector<CVtxPoint>;
} // namespace

struct ShapeCase {
    int width, height, kind, ringIndex;
    P expected;
};
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << "kind" << c.kind << "_" << c.width << "x" << c.height << "_ring" << c.ringIndex;
}
class ShapeBuild : public ::testing::TestWithParam<ShapeCase> {};
TEST_P(ShapeBuild, BuildsTheOutlineRing)
{
    const ShapeCase& c = GetParam();
    CVtxShape shape;
    shape.Build(0, 0, c.width, c.height, c.kind);
    EXPECT_TRUE(shape.IsValid());
    EXPECT_EQ(ring(shape, c.ringIndex), c.expected);
}
// Edges are inclusive pixels: width 10 ends at x 9. Rectangle ring 3 lies 4 pixels inside ring 0,
// so its top (4) passes its bottom (5 - 4 = 1) and is not clamped. Circle points stand 36 degrees
// apart and are rounded: 10 + 10 cos 36 = 18.09 and 10 + 10 sin 36 = 15.88 give (18, 16).
INSTANTIATE_TEST_SUITE_P(
    Kinds, ShapeBuild,
    ::testing::Values(
        ShapeCase{10, 6, VtxShapeRectangle, 0, P{{0, 0}, {9, 0}, {9, 5}, {0, 5}, {0, 0}}},
        ShapeCase{10, 6, VtxShapeRectangle, 3, P{{4, 4}, {5, 4}, {5, 1}, {4, 1}, {4, 4}}},
        ShapeCase{21, 11, VtxShapeDiamond, 0, P{{5, 5}, {10, 0}, {15, 5}, {10, 10}, {5, 5}}},
        ShapeCase{
            21, 21, VtxShapeCircle, 0,
            P{{20, 10}, {18, 16}, {13, 20}, {7, 20}, {2, 16}, {0, 10}, {2, 4}, {7, 0}, {13, 0}, {18, 4}, {20, 10}}},
        ShapeCase{41, 21, VtxShapeStadium, 0,
                  P{{30, 0},
                    {36, 2},
                    {40, 7},
                    {40, 13},
                    {36, 18},
                    {30, 20},
                    {10, 20},
                    {4, 18},
                    {0, 13},
                    {0, 7},
                    {4, 2},
                    {10, 0},
                    {30, 0}}}));

TEST(VtxShape, ValidityRebuildAndUnknownKind)
{
    CVtxShape shape;
    EXPECT_FALSE(shape.IsValid());
    shape.Build(0, 0, 21, 21, VtxShapeCircle);
    shape.Build(0, 0, 10, 6, VtxShapeRectangle); // the first build's points are gone
    EXPECT_EQ(shape.GetPointCount(0), 5);
    // One extra point in ring 2 alone makes a built shape invalid.
    shape.AddPoint(2, {1, 1});
    EXPECT_FALSE(shape.IsValid());
    // Kind 9 builds no outline, yet the rectangle's five points still go.
    shape.Build(0, 0, 10, 6, 9);
    EXPECT_EQ(shape.GetPointCount(0), 0);
}

TEST(VtxShape, RegionOfALargeCircleKeepsEveryPoint)
{
    // A 4,001-pixel circle has a ring of 2,000 points: more than a fixed 1,024-point array holds.
    CVtxShape shape;
    shape.Build(0, 0, 4001, 4001, VtxShapeCircle);
    ASSERT_GT(shape.GetPointCount(0), 1024);
    const QRegion region = shape.CreateRegion(0);
    EXPECT_TRUE(region.contains(QPoint(2000, 2000)));
    // The lower half of the circle is there too, not cut after 1,024 points.
    EXPECT_TRUE(region.contains(QPoint(2000, 3990)));
    EXPECT_TRUE(region.contains(QPoint(10, 2000)));
    EXPECT_FALSE(region.contains(QPoint(5, 5)));
}

TEST(VtxShape, BevelColorFollowsTheLightFromTheUpperLeft)
{
    const uint32_t a = 0x00102030, b = 0x00F0E0D0;
    // With y growing downwards this edge runs like the diamond's upper left one, {5, 5} to {10,
    // 0}, and gets b unmixed; the reverse direction gets a.
    EXPECT_EQ(BevelColor({0, 1}, {1, 0}, a, b), b);
    EXPECT_EQ(BevelColor({1, 0}, {0, 1}, a, b), a);
    const double w = (1 - std::cos(std::numbers::pi / 4)) / 2;
    // A zero-length edge has no direction but still gets a defined colour, with w about 0.146.
    EXPECT_EQ(BevelColor({3, 3}, {3, 3}, a, b), BlendColor(b, a, w));
    EXPECT_EQ(BlendColor(0xFF000000u | 0x0000FF, 0x000000, 0.5), 0x00007Fu); // bits 24-31 dropped
    EXPECT_DOUBLE_EQ(EdgeAngle(-1, 0), 3 * std::numbers::pi / 2);
}
