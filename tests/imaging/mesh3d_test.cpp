// Reading ".asc" meshes, projecting them for each eye and drawing their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "imaging/processing/mesh3d.h"
#include "support/bitmap_patterns.h"

namespace kv {
namespace {

using namespace kv::test;


// A single face in lines ending in CR LF. File vertex 0 is (1, 2, 3). The file's Y spans -2..2 and
// its Z spans -3..3, so the box is symmetric about the origin. Only the face's AB edge is flagged.
const char kOneFace[] =
    "Named object: \"t\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
    "Vertex 0:  X:1     Y:2     Z:3\r\nVertex 1:  X:-1     Y:0     Z:-3\r\nVertex 2:  X:0     Y:-2     Z:0\r\n"
    "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:0 CA:0\r\n";

TEST(Mesh3D, ReadsVerticesWithTheFilesAxesAndCentres) {
  TBitmap l(100, 100), r(100, 100);
  tobjects3d m(&l, &r);
  m.LoadAscText(kOneFace);
  ASSERT_EQ(m.Objects.size(), 1u);
  // (1, 2, 3) is stored as (1, -3, 2); the box is kept as read.
  EXPECT_EQ(m.MinY, -3);
  EXPECT_EQ(m.MaxY, 3);
  EXPECT_EQ(m.MaxZ, 2);
  EXPECT_EQ(m.MinZ, -2);
  const TMeshVertex v = m.Objects[0].Vertices[0];
  EXPECT_DOUBLE_EQ(v.X, 1);  // the box is centred on the origin already
  EXPECT_DOUBLE_EQ(v.Y, -3);
  EXPECT_DOUBLE_EQ(v.Z, 2);
  EXPECT_TRUE(m.Objects[0].Faces[0].AB);
  EXPECT_FALSE(m.Objects[0].Faces[0].BC);
}

TEST(Mesh3D, ProjectsForEachEye) {
  TBitmap l(200, 100), r(200, 100);
  tobjects3d m(&l, &r);
  m.Matrix = IdentityMatrix();
  int32_t x = 0, y = 0;
  // With the identity matrix, x = W/2 + round((900·X − Z·shift) / (900 − Z)) and y = H/2 +
  // round(900·Y / (900 − Z)). This is the same formula CheckDrawing applies, so the origin lands
  // on the centre (100, 50).
  ASSERT_TRUE(m.Project({0, 0, 0}, -34, x, y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  // Halfway to the viewer: 34 to the right for the left eye, 34 left for the right eye.
  ASSERT_TRUE(m.Project({0, 0, 450}, -34, x, y));
  EXPECT_EQ(x, 134);
  ASSERT_TRUE(m.Project({0, 0, 450}, 34, x, y));
  EXPECT_EQ(x, 66);
  // At Z = 900 the divisor 900 − Z is zero, and Project refuses the point by returning false.
  EXPECT_FALSE(m.Project({0, 0, 900}, 34, x, y));
}

// Every drawn pixel lies on a projected edge, and every projected vertex is drawn.
void CheckDrawing(const TMeshObject& Object, double Angle) {
  // At 240×200 the centre is (120, 100), which matches the offsets in proj. Against the mid-grey
  // fill, any pixel the drawing touches stands out.
  TBitmap l(240, 200), r(240, 200);
  FillFlat24(l, Gray(128));
  FillFlat24(r, Gray(128));
  tobjects3d m(&l, &r);
  // The shape goes through WriteAscMesh and back through the reader, so the drawing uses the
  // vertices exactly as loaded.
  m.LoadAscText(WriteAscMesh("o", Object));
  m.RotateY = Angle;
  m.RotateX = 20;
  m.Scale = 0.6;
  // BuildMatrix is called after the rotations and scale are set. Both the drawing and proj read
  // the resulting Matrix.
  m.BuildMatrix();
  // The second argument selects the eye: 0 draws into l and 1 draws into r.
  m.DrawEye(0, 0);
  m.DrawEye(0, 1);
  for (int32_t eye = 0; eye < 2; ++eye) {
    const TBitmap& b = eye == 0 ? l : r;
    const int32_t shift = eye == 0 ? -34 : 34;
    std::vector<std::pair<double, double>> points;
    std::vector<std::array<double, 4>> edges;
    const TMeshObject& o = m.Objects[0];
    // Each vertex is transformed by the 3×4 matrix rows, divided by 900 − Z, offset to the bitmap
    // centre and rounded with nearbyint. For example, a vertex that maps to X = 90, Z = 0 for the
    // left eye lands at x = 120 + 90 = 210.
    auto proj = [&](int32_t i) {
      const TMeshVertex v = o.Vertices[size_t(i)];
      const auto& M = m.Matrix;
      const double X = M[0][0] * v.X + M[0][1] * v.Y + M[0][2] * v.Z + M[0][3];
      const double Y = M[1][0] * v.X + M[1][1] * v.Y + M[1][2] * v.Z + M[1][3];
      const double Z = M[2][0] * v.X + M[2][1] * v.Y + M[2][2] * v.Z + M[2][3];
      const double d = 900 - Z;
      return std::pair{120 + std::nearbyint((900 * X - Z * shift) / d), 100 + std::nearbyint(900 * Y / d)};
    };
    // Only the edges a face flags are expected to be drawn.
    for (const TMeshFace& f : o.Faces) {
      const auto a = proj(f.A), bb = proj(f.B), c = proj(f.C);
      if (f.AB) edges.push_back({a.first, a.second, bb.first, bb.second});
      if (f.BC) edges.push_back({bb.first, bb.second, c.first, c.second});
      if (f.CA) edges.push_back({c.first, c.second, a.first, a.second});
      for (auto p : {a, bb, c}) points.push_back(p);
    }
    int32_t white = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) {
        const TBGRPixel p = PixelAt(b, x, y);
        // A pixel that was touched must be pure white.
        if (p == Gray(128)) continue;
        ASSERT_EQ(p, Gray(255));
        ++white;
        // If there are no edges, best stays at 1e9 and the distance check fails.
        double best = 1e9;
        for (const auto& e : edges) {
          const double dx = e[2] - e[0], dy = e[3] - e[1], len2 = dx * dx + dy * dy;
          // t is the position of the pixel's foot along the segment, clamped to the segment's
          // ends. A zero-length segment falls back to its first endpoint.
          double t = len2 > 0 ? ((x - e[0]) * dx + (y - e[1]) * dy) / len2 : 0;
          t = std::clamp(t, 0.0, 1.0);
          best = std::min(best, std::hypot(x - (e[0] + t * dx), y - (e[1] + t * dy)));
        }
        // The 0.75-pixel tolerance allows for the stair steps of a rasterised line around the
        // exact segment.
        ASSERT_LE(best, 0.75) << "eye " << eye << " pixel " << x << "," << y;
      }
    // Requiring more than 100 white pixels keeps an empty drawing from passing the per-pixel
    // check.
    EXPECT_GT(white, 100);
    for (const auto& e : edges)
      for (int k : {0, 2}) {
        // Endpoints are whole numbers after nearbyint, so the int casts hit the exact pixel the
        // vertex projects to.
        ASSERT_TRUE(e[k] >= 0 && e[k] < b.Width() && e[k + 1] >= 0 && e[k + 1] < b.Height());
        EXPECT_EQ(PixelAt(b, int32_t(e[k]), int32_t(e[k + 1])), Gray(255));
      }
  }
}

TEST(Mesh3D, CubeAndSphereEdgesLieOnTheProjection) {
  CheckDrawing(MakeCubeMesh(80), 30);
  CheckDrawing(MakeSphereMesh(60, 6, 10), 15);
}

TEST(Mesh3D, BadFilesAreRefused) {
  TBitmap l(50, 50), r(50, 50);
  tobjects3d m(&l, &r);
  // These lines end in LF only, unlike kOneFace, and the header declares 2 vertices and 1 face.
  const std::string head = "Named object: \"t\"\nTri-mesh, Vertices: 2     Faces: 1\nVertex 0: X:0 Y:0 Z:0\nVertex 1: X:1 Y:1 Z:1\n";
  EXPECT_THROW(m.LoadAscText(head + "Face 0: A:0 B:1 C:2 AB:1 BC:1 CA:1\n"), EMeshError);   // no vertex 2
  EXPECT_THROW(m.LoadAscText(head + "Face 0: A:0 B:-1 C:1 AB:1 BC:1 CA:1\n"), EMeshError);  // negative
  EXPECT_THROW(m.LoadAscText(head), EMeshError);                                           // face missing
  EXPECT_THROW(m.LoadAscText("Named object: \"t\"\nTri-mesh, Vertices: 0     Faces: 0\n"), EMeshError);
  EXPECT_THROW(m.LoadAscText("nothing here\n"), EMeshError);
  EXPECT_THROW(m.LoadAscText(head + "Face 0: A:x B:1 C:0 AB:1 BC:1 CA:1\n"), EMeshError);
  // A huge declared vertex count followed by no vertex lines must be refused.
  EXPECT_THROW(m.LoadAscText("Named object: \"t\"\nTri-mesh, Vertices: 99999999     Faces: 1\n"), EMeshError);
  // A refused file leaves the mesh as it was.
  m.LoadAscText(kOneFace);
  EXPECT_THROW(m.LoadAscText(head), EMeshError);
  EXPECT_EQ(m.Objects.size(), 1u);
  EXPECT_EQ(m.Objects[0].Vertices.size(), 3u);
}

// Edges that reach far beyond the bitmap are cut to it before they are
// walked: a mesh projecting to millions of pixels draws at once, and what
// lies inside is still drawn where it belongs.
TEST(Mesh3D, FarEdgesAreCutToTheBitmap) {
  TBitmap b(100, 100, pf24bit);
  Paint24(b, 100, 100, [](int32_t, int32_t) { return Gray(0); });
  // A horizontal line millions of pixels wide lights exactly the 100 pixels of row 50.
  DrawMeshLine(b, -9000000, 50, 9000000, 50, 0xFFFFFF);
  // The diagonal lights the 100 pixels where x == y. It shares (50, 50) with row 50, so 100 + 100
  // − 1 = 199 pixels are lit in all.
  DrawMeshLine(b, -1000, -1000, 1100, 1100, 0xFFFFFF);
  DrawMeshLine(b, -5000000, -10, 5000000, -10, 0xFFFFFF);  // wholly above: nothing
  int32_t lit = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      // Only the red channel is checked, since the background is black and the line is white.
      const bool on = PixelAt(b, x, y).r == 255;
      lit += on;
      if (y == 50 || x == y) {
        EXPECT_TRUE(on) << x << "," << y;
      }
    }
  EXPECT_EQ(lit, 199);

  TBitmap l(200, 150, pf24bit), r(200, 150, pf24bit);
  tobjects3d m(&l, &r);
  TMeshObject o;
  // There are 3000 vertices on a circle of radius 9e6, stepping 0.7 radians each. With the
  // identity matrix every vertex projects far outside the 200×150 bitmaps.
  for (int32_t i = 0; i < 3000; ++i) {
    const double a = i * 0.7;
    o.Vertices.push_back({9e6 * std::cos(a), 9e6 * std::sin(a), 0});
  }
  // 2998 faces join each consecutive triple of vertices, with all three edges flagged.
  for (int32_t i = 0; i + 2 < 3000; ++i) o.Faces.push_back({i, i + 1, i + 2, true, true, true});
  m.Objects = {o};
  m.Matrix = IdentityMatrix();
  const auto start = std::chrono::steady_clock::now();
  m.DrawEye(0, 0);
  m.DrawEye(0, 1);
  // Both eyes must be drawn within half a second, which holds only if edges are cut before they
  // are walked.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
}

}  // namespace
}  // namespace kv
