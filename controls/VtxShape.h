#pragma once
// Outlines for non-rectangular skinned buttons: four nested rings of points
// (insets 0, 1, 2 and 4 pixels) built as a rectangle, diamond, circle or stadium,
// a window region made from one ring, and the bevel colour of an edge against a
// light from the upper left. Colours are 0x00BBGGRR values.

#include <QPoint>
#include <QRegion>

#include <array>
#include <cstdint>
#include <vector>

class CVtxPoint {
public:
    CVtxPoint() = default;
    CVtxPoint(const QPoint& p) : x(p.x()), y(p.y()) {}
    CVtxPoint(int32_t px, int32_t py) : x(px), y(py) {}

    operator QPoint() const { return {x, y}; }
    friend bool operator==(const CVtxPoint&, const CVtxPoint&) = default;

    int32_t x = 0;
    int32_t y = 0;
};

enum VtxShapeKind { VtxShapeRectangle = 0, VtxShapeDiamond = 1, VtxShapeCircle = 2, VtxShapeStadium = 3 };

class CVtxShape {
public:
    static constexpr int kRings = 4;

    int GetPointCount(int ring) const;
    CVtxPoint GetPoint(int ring, int index) const;
    void SetPoint(int ring, int index, const CVtxPoint& point);
    void InsertPoint(int ring, int index, const CVtxPoint& point);
    void AddPoint(int ring, const CVtxPoint& point);
    void RemovePoint(int ring, int index);
    void FreePoints();
    bool IsValid() const;
    void CloseRings();
    // Builds all four rings; rect is (left, top, right, bottom) exclusive of right/bottom.
    void Build(int left, int top, int right, int bottom, int kind);
    void Copy(const CVtxShape& other);
    // Polygon region (odd-even fill) of one ring, closed first; an empty region
    // when the ring is empty. The ring may hold any number of points.
    QRegion CreateRegion(int ring);

private:
    bool validRing(int ring) const { return ring >= 0 && ring < kRings; }
    void buildRectangle(int l, int t, int r, int b);
    void buildDiamond(int l, int t, int r, int b);
    void buildCircle(int l, int t, int r, int b, int count);
    void buildStadium(int l, int t, int r, int b, int count);

    std::array<std::vector<CVtxPoint>, kRings> m_rings;
};

double EdgeAngle(double a, double b);
uint32_t BlendColor(uint32_t first, uint32_t second, double weight);
uint32_t BevelColor(const CVtxPoint& p, const CVtxPoint& q, uint32_t colourA, uint32_t colourB);
