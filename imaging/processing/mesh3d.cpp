/*
 * Reads a text mesh format into Objects: named objects, each with a vertex list and a list of
 * triangles that carry a visibility flag per edge. All vertices are recentred on the bounding box
 * of the whole file. ResetPosition picks a translation that fits the mesh into the left bitmap,
 * and BuildMatrix folds translation, scale and rotations into one matrix. DrawEye projects the
 * vertices for one eye through that matrix and draws the visible edges with a clipped line walk.
 * Project reads only Matrix, so BuildMatrix must run after any placement change and before
 * drawing; WriteAscMesh and the Make functions produce meshes in the same form.
 */
#include "imaging/processing/mesh3d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "imaging/model/pixel.h"
#include "imaging/model/segment_clip.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

namespace kv {

namespace {

// A Line shorter than Prefix compares unequal, so it gives false.
bool Begins(const std::string& Line, const std::string& Prefix) { return Line.compare(0, Prefix.size(), Prefix) == 0; }

// The text after Key's first occurrence, trimmed, up to the next blank.
std::string TokenAfter(const std::string& Line, const std::string& Key) {
  const size_t at = Line.find(Key);
  if (at == std::string::npos) return {};
  // Trim drops the blanks after the key, so "X:   1.5 Y:2" gives "1.5"; a missing key gives an
  // empty token, which the callers below refuse.
  std::string rest = Trim(Line.substr(at + Key.size()));
  const size_t blank = rest.find_first_of(" \t");
  return blank == std::string::npos ? rest : rest.substr(0, blank);
}

double NumberAfter(const std::string& Line, const std::string& Key) {
  const std::string t = TokenAfter(Line, Key);
  double v = 0;
  // The token must parse and be finite; a missing key, bad text or a non-finite value all end the
  // load with an EMeshError naming the key and the line.
  if (!TryStrToFloat(t, v) || !std::isfinite(v))
    throw EMeshError("Die Mesh-Datei hat keine Zahl nach \"" + Key + "\" in der Zeile \"" + Line + "\"");
  return v;
}

int32_t IntegerAfter(const std::string& Line, const std::string& Key) {
  const std::string t = TokenAfter(Line, Key);
  int32_t v = 0;
  if (!TryStrToInt(t, v))
    throw EMeshError("Die Mesh-Datei hat keine ganze Zahl nach \"" + Key + "\" in der Zeile \"" + Line + "\"");
  return v;
}

// Counts announced by a file are believed only up to this size.
constexpr int32_t kMaxMeshItems = 1 << 22;

}  // namespace

TMatrix4 IdentityMatrix() {
  TMatrix4 m{};
  // Ones on the diagonal, zeros elsewhere; BuildMatrix starts each of its five matrices from this.
  for (int i = 0; i < 4; ++i) m[size_t(i)][size_t(i)] = 1;
  return m;
}

tobjects3d::tobjects3d(TBitmap* ALeft, TBitmap* ARight) : FLeft(ALeft), FRight(ARight) {}

void tobjects3d::LoadAscMesh(const std::string& FileName) {
  if (!FileExists(FileName)) throw EMeshError("Die Mesh-Datei \"" + FileName + "\" existiert nicht");
  // Read through the file stream, which takes plain files only: a pipe cannot hold the program.
  TMemoryStream m;
  try {
    m.LoadFromFile(FileName);
  } catch (const EStreamError& E) {
    throw EMeshError("Die Mesh-Datei \"" + FileName + "\" kann nicht gelesen werden: " + E.Message());
  }
  // The whole file goes in as one string; all parsing and checking happen in LoadAscText.
  LoadAscText(std::string(static_cast<const char*>(m.Memory()), size_t(m.Size())));
}

void tobjects3d::LoadAscText(const std::string& Text) {
  std::vector<std::string> lines;
  {
    std::string line;
    std::istringstream in(Text);
    while (std::getline(in, line)) {
      // Drops the CR of CRLF files; otherwise a last token such as "CA:1\r" would not equal "1"
      // and that edge would be read as hidden.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  std::vector<TMeshObject> objects;
  bool first = true;
  double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
  size_t i = 0;
  // Moves i forward to the next line starting with Prefix, skipping any other lines such as
  // "Smoothing:", and returns it with i past it; running off the end throws.
  auto seek = [&](const std::string& Prefix, const char* What) -> const std::string& {
    while (i < lines.size() && !Begins(lines[i], Prefix)) ++i;
    if (i >= lines.size()) throw EMeshError(std::string("Die Mesh-Datei endet, bevor alle ") + What + " aufgeführt sind");
    return lines[i++];
  };
  while (i < lines.size()) {
    // Lines before the first "Named object" and any lines between objects are skipped.
    if (!Begins(lines[i], "Named object")) {
      ++i;
      continue;
    }
    // The object is added even when no "Tri-mesh" line follows, so it stays empty but still takes
    // its index.
    objects.emplace_back();
    ++i;
    if (i >= lines.size() || !Begins(lines[i], "Tri-mesh")) continue;
    const std::string& header = lines[i++];
    // A header such as "Tri-mesh, Vertices: 8     Faces: 12"; both counts must be present.
    const int32_t vertices = IntegerAfter(header, "Vertices: ");
    const int32_t faces = IntegerAfter(header, "Faces: ");
    // The counts are checked before resize, so a bad header cannot ask for a negative or huge
    // allocation.
    if (vertices < 0 || faces < 0 || vertices > kMaxMeshItems || faces > kMaxMeshItems)
      throw EMeshError("Die Mesh-Datei nennt " + IntToStr(vertices) + " Eckpunkte und " + IntToStr(faces) + " Flächen");
    TMeshObject& o = objects.back();
    o.Vertices.resize(size_t(vertices));
    o.Faces.resize(size_t(faces));
    for (int32_t n = 0; n < vertices; ++n) {
      // The colon is part of the prefix, so seeking "Vertex 1:" does not stop at "Vertex 10:".
      const std::string& l = seek("Vertex " + IntToStr(n) + ":", "Eckpunkte");
      const double X = NumberAfter(l, "X:"), Y = NumberAfter(l, "Y:"), Z = NumberAfter(l, "Z:");
      // The file's Z points up and its Y into the picture.
      const TMeshVertex v{X, -Z, Y};
      // File values (1, 2, 3) are stored as (1, -3, 2).
      o.Vertices[size_t(n)] = v;
      // The bounds span every object's vertices and are seeded from the first vertex read in the
      // whole file.
      if (first) {
        minX = maxX = v.X;
        minY = maxY = v.Y;
        minZ = maxZ = v.Z;
        first = false;
      }
      minX = std::min(minX, v.X), maxX = std::max(maxX, v.X);
      minY = std::min(minY, v.Y), maxY = std::max(maxY, v.Y);
      minZ = std::min(minZ, v.Z), maxZ = std::max(maxZ, v.Z);
    }
    for (int32_t n = 0; n < faces; ++n) {
      const std::string& l = seek("Face " + IntToStr(n) + ":", "Flächen");
      TMeshFace f;
      f.A = IntegerAfter(l, "A:");
      f.B = IntegerAfter(l, "B:");
      f.C = IntegerAfter(l, "C:");
      // Checking every index here lets DrawEye index Vertices without tests.
      for (int32_t index : {f.A, f.B, f.C})
        if (index < 0 || index >= vertices)
          throw EMeshError("Fläche " + IntToStr(n) + " der Mesh-Datei nennt den Eckpunkt " + IntToStr(index) +
                           ", den es nicht gibt");
      // Only the token "1" makes an edge visible; a missing or different value hides it.
      f.AB = TokenAfter(l, "AB:") == "1";
      f.BC = TokenAfter(l, "BC:") == "1";
      f.CA = TokenAfter(l, "CA:") == "1";
      o.Faces[size_t(n)] = f;
    }
  }
  bool anyFace = false;
  for (const TMeshObject& o : objects) anyFace = anyFace || !o.Faces.empty();
  // Every throw, this one included, comes before Objects is assigned, so a failed load leaves the
  // previous mesh and bounds in place.
  if (!anyFace) throw EMeshError("Die Mesh-Datei enthält keine Flächen");

  // The centre of the bounding box: X from -2 to 6 gives cx 2, and the vertices then span -4 to 4.
  const double cx = (maxX + minX) / 2, cy = (maxY + minY) / 2, cz = (maxZ + minZ) / 2;
  for (TMeshObject& o : objects)
    for (TMeshVertex& v : o.Vertices) {
      v.X -= cx;
      v.Y -= cy;
      v.Z -= cz;
    }
  Objects = std::move(objects);
  // These are the bounds before centring; their differences still equal the centred extents that
  // ResetPosition uses.
  MinX = minX, MinY = minY, MinZ = minZ, MaxX = maxX, MaxY = maxY, MaxZ = maxZ;
  // Each load resets the placement, but Matrix is not rebuilt here.
  ResetPosition();
}

void tobjects3d::ResetPosition() {
  TranslateX = 0;
  TranslateY = 0;
  // e is the larger of the mesh's width and height.
  const double e = std::max(MaxY - MinY, MaxX - MinX);
  const double m = FLeft ? std::min(FLeft->Width(), FLeft->Height()) : 0;
  const double D = Monitorz;
  // Project scales by D / (D - depth), and at depth D - D * e / (0.8 * m) that scale is 0.8 * m /
  // e. The larger extent then spans 80% of the bitmap's smaller side: m 500 and e 100 give scale 4
  // and 400 pixels. Without a sized bitmap only -MaxZ is left.
  TranslateZ = m > 0 ? D - D * e / (0.8 * m) - MaxZ : -MaxZ;
  // A copy of the reset translation, kept apart from the Translate fields.
  PlacedX = TranslateX;
  PlacedY = TranslateY;
  PlacedZ = TranslateZ;
  Scale = 1.0;
  RotateX = RotateY = RotateZ = 0;
}

void tobjects3d::BuildMatrix() {
  auto mul = [](const TMatrix4& A, const TMatrix4& B) {
    TMatrix4 r{};
    for (size_t i = 0; i < 4; ++i)
      for (size_t j = 0; j < 4; ++j)
        for (size_t k = 0; k < 4; ++k) r[i][j] += A[i][k] * B[k][j];
    return r;
  };
  // Matrix = T * S * Rx * Ry * Rz on column vectors: a vertex is turned about Z first, then about
  // Y, then about X, then scaled, then moved.
  TMatrix4 t = IdentityMatrix();
  t[0][3] = TranslateX;
  t[1][3] = TranslateY;
  t[2][3] = TranslateZ;
  TMatrix4 s = IdentityMatrix();
  s[0][0] = s[1][1] = s[2][2] = Scale;
  // The rotation fields are in degrees.
  const double rad = M_PI / 180;
  TMatrix4 rx = IdentityMatrix(), ry = IdentityMatrix(), rz = IdentityMatrix();
  double c = std::cos(RotateX * rad), sn = std::sin(RotateX * rad);
  rx[1][1] = c, rx[1][2] = -sn, rx[2][1] = sn, rx[2][2] = c;
  c = std::cos(RotateY * rad), sn = std::sin(RotateY * rad);
  ry[0][0] = c, ry[0][2] = -sn, ry[2][0] = sn, ry[2][2] = c;
  c = std::cos(RotateZ * rad), sn = std::sin(RotateZ * rad);
  rz[0][0] = c, rz[0][1] = -sn, rz[1][0] = sn, rz[1][1] = c;
  Matrix = mul(mul(mul(mul(t, s), rx), ry), rz);
}

bool tobjects3d::Project(const TMeshVertex& V, int32_t Eye, int32_t& SX, int32_t& SY) const {
  if (!FLeft) return false;
  const auto& m = Matrix;
  const double X = m[0][0] * V.X + m[0][1] * V.Y + m[0][2] * V.Z + m[0][3];
  const double Y = m[1][0] * V.X + m[1][1] * V.Y + m[1][2] * V.Z + m[1][3];
  // Only the first three rows are used; depth is the transformed Z.
  const double depth = m[2][0] * V.X + m[2][1] * V.Y + m[2][2] * V.Z + m[2][3];
  const double D = Monitorz;
  const double d = D - depth;
  // A point in the eye's own plane has no projection.
  if (std::fabs(d) < 1e-6) return false;
  // The ray from the eye at (Eye, 0, D) to the point crosses the plane z = 0 at px. A point at
  // depth 0 lands at X for both eyes, so only points off that plane differ between the two
  // pictures.
  const double px = (D * X - depth * Eye) / d, py = D * Y / d;
  // Far outside any bitmap: not drawn rather than overflowing.
  if (!(std::fabs(px) < 1e7 && std::fabs(py) < 1e7)) return false;
  // The screen origin is the centre of FLeft, for both eyes.
  SX = FLeft->Width() / 2 + Round32(px);
  SY = FLeft->Height() / 2 + Round32(py);
  return true;
}

void tobjects3d::DrawEye(int32_t Object, int32_t Eye) {
  if (Object < 0 || Object >= int32_t(Objects.size())) return;
  // Eye 0 draws into FLeft shifted by -EyeOffset; any other value draws into FRight shifted by
  // +EyeOffset.
  TBitmap* target = Eye == 0 ? FLeft : FRight;
  if (!target || target->PixelFormat() != pf24bit) return;
  const int32_t shift = Eye == 0 ? -EyeOffset : EyeOffset;
  const TMeshObject& o = Objects[size_t(Object)];
  for (const TMeshFace& f : o.Faces) {
    int32_t ax, ay, bx, by, cx, cy;
    // Each vertex is projected once for every face that uses it, and an edge flagged in two faces
    // is drawn twice.
    const bool a = Project(o.Vertices[size_t(f.A)], shift, ax, ay);
    const bool b = Project(o.Vertices[size_t(f.B)], shift, bx, by);
    const bool c = Project(o.Vertices[size_t(f.C)], shift, cx, cy);
    // An edge with an end that cannot be projected is left out.
    if (f.AB && a && b) DrawMeshLine(*target, ax, ay, bx, by, PenColour);
    if (f.BC && b && c) DrawMeshLine(*target, bx, by, cx, cy, PenColour);
    if (f.CA && c && a) DrawMeshLine(*target, cx, cy, ax, ay, PenColour);
  }
}

namespace {

// Cuts the line to the bitmap, so that a line from far outside is walked only
// where it can be seen. False when no part of it lies inside.
bool ClipLine(int32_t W, int32_t H, int32_t& X0, int32_t& Y0, int32_t& X1, int32_t& Y1) {
  double x0 = X0, y0 = Y0, x1 = X1, y1 = Y1;
  // ClipSegment works in doubles, so a far end is not rounded before it is cut.
  if (!ClipSegment(x0, y0, x1, y1, TRect{0, 0, W, H})) return false;
  auto at = [](double V, int32_t Limit) { return int32_t(std::clamp(std::lround(V), 0L, long(Limit))); };
  // The rounded ends are clamped to the last pixel, because a clipped end can lie on the edge at W
  // or H.
  X0 = at(x0, W - 1), Y0 = at(y0, H - 1), X1 = at(x1, W - 1), Y1 = at(y1, H - 1);
  return true;
}

}  // namespace

void DrawMeshLine(TBitmap& B, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Colour) {
  if (B.PixelFormat() != pf24bit) return;
  const int32_t w = B.Width(), h = B.Height();
  if (w <= 0 || h <= 0) return;
  auto inside = [w, h](int32_t X, int32_t Y) { return X >= 0 && Y >= 0 && X < w && Y < h; };
  // A line inside keeps its exact pixels; one reaching outside is cut first.
  if (!(inside(X0, Y0) && inside(X1, Y1)) && !ClipLine(w, h, X0, Y0, X1, Y1)) return;
  // Bits 16, 8 and 0 of Colour fill the pixel's fields in their declared order.
  const TBGRPixel p{uint8_t(Colour >> 16), uint8_t(Colour >> 8), uint8_t(Colour)};
  int64_t x = X0, y = Y0;
  // Bresenham in 64 bits: err starts as dx + dy, and 2 * err cannot overflow for any pair of int32
  // ends.
  const int64_t dx = std::llabs(int64_t(X1) - X0), dy = -std::llabs(int64_t(Y1) - Y0);
  const int64_t sx = X0 < X1 ? 1 : -1, sy = Y0 < Y1 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    // Each pixel is bounds-tested before it is written.
    if (x >= 0 && y >= 0 && x < w && y < h) static_cast<TBGRPixel*>(B.ScanLine(int32_t(y)))[x] = p;
    if (x == X1 && y == Y1) break;
    const int64_t e2 = 2 * err;
    // e2 >= dy steps in x and e2 <= dx steps in y, and both hold on a diagonal step. (0,0) to
    // (4,2) sets (0,0), (1,1), (2,1), (3,2), (4,2).
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

std::string WriteAscMesh(const std::string& Name, const TMeshObject& Object) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(6);
  // Writes CRLF line ends and the same header keys that LoadAscText looks for.
  s << "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n";
  s << "Named object: \"" << Name << "\"\r\n";
  s << "Tri-mesh, Vertices: " << Object.Vertices.size() << "     Faces: " << Object.Faces.size() << "\r\n";
  s << "Vertex list:\r\n";
  for (size_t i = 0; i < Object.Vertices.size(); ++i) {
    // Stored as x, -z, y: the file's Z points up.
    const TMeshVertex& v = Object.Vertices[i];
    // Loading maps the file's (X, Y, Z) to (X, -Z, Y), which turns this back into (v.X, v.Y, v.Z),
    // up to the six decimals written and the recentring on load.
    s << "Vertex " << i << ":  X:" << v.X << "     Y:" << v.Z << "     Z:" << -v.Y << "\r\n";
  }
  s << "Face list:\r\n";
  for (size_t i = 0; i < Object.Faces.size(); ++i) {
    const TMeshFace& f = Object.Faces[i];
    s << "Face " << i << ":    A:" << f.A << " B:" << f.B << " C:" << f.C << " AB:" << int(f.AB) << " BC:" << int(f.BC)
      << " CA:" << int(f.CA) << "\r\n";
    // LoadAscText's seek passes over these lines.
    s << "Smoothing:  1\r\n";
  }
  return s.str();
}

TMeshObject MakeCubeMesh(double Size) {
  TMeshObject o;
  const double h = Size / 2;
  // Bit 0 of i picks x, bit 1 y and bit 2 z, so vertex 0 is (-h, -h, -h) and vertex 7 is (h, h,
  // h).
  for (int i = 0; i < 8; ++i) o.Vertices.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
  // Two triangles per side; the diagonal AC is not drawn, so each side shows as a square.
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads) {
    // The first triangle hides its CA edge q2-q0 and the second hides its AB edge q0-q2, which is
    // the same diagonal.
    o.Faces.push_back({q[0], q[1], q[2], true, true, false});
    o.Faces.push_back({q[0], q[2], q[3], false, true, true});
  }
  return o;
}

TMeshObject MakeSphereMesh(double Radius, int32_t Rings, int32_t Segments) {
  TMeshObject o;
  // At least two rings and three segments, so there is one ring between the poles and every ring
  // closes.
  Rings = std::max(Rings, 2);
  Segments = std::max(Segments, 3);
  // Poles, then the rings between them.
  o.Vertices.push_back({0, -Radius, 0});
  for (int32_t r = 1; r < Rings; ++r) {
    const double phi = M_PI * r / Rings;
    for (int32_t s = 0; s < Segments; ++s) {
      const double th = 2 * M_PI * s / Segments;
      o.Vertices.push_back({Radius * std::sin(phi) * std::cos(th), -Radius * std::cos(phi),
                            Radius * std::sin(phi) * std::sin(th)});
    }
  }
  // Negative Y is up on the screen, so the first vertex is the top pole and this one the bottom
  // pole.
  o.Vertices.push_back({0, Radius, 0});
  // There are 2 + (Rings - 1) * Segments vertices: Rings 2 and Segments 3 give 5 vertices, with
  // last 4.
  const int32_t last = int32_t(o.Vertices.size()) - 1;
  // at(r, s) is segment s on ring r (rings counted from 1); s wraps, so s + 1 on the last segment
  // closes the ring.
  auto at = [&](int32_t r, int32_t s) { return 1 + (r - 1) * Segments + (s % Segments); };
  for (int32_t s = 0; s < Segments; ++s) o.Faces.push_back({0, at(1, s + 1), at(1, s), true, true, true});
  for (int32_t r = 1; r < Rings - 1; ++r)
    for (int32_t s = 0; s < Segments; ++s) {
      // Each quad between rings r and r + 1 becomes two triangles that share the hidden diagonal
      // at(r, s) to at(r + 1, s + 1).
      o.Faces.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1), true, true, false});
      o.Faces.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s), false, true, true});
    }
  // A fan around the bottom pole; the faces total 2 * Segments * (Rings - 1).
  for (int32_t s = 0; s < Segments; ++s) o.Faces.push_back({last, at(Rings - 1, s), at(Rings - 1, s + 1), true, true, true});
  return o;
}

TMeshObject MakeConeMesh(double Radius, double Height, int32_t Segments) {
  TMeshObject o;
  Segments = std::max(Segments, 3);
  o.Vertices.push_back({0, -Height / 2, 0});  // the tip, up on the screen
  for (int32_t s = 0; s < Segments; ++s) {
    const double th = 2 * M_PI * s / Segments;
    o.Vertices.push_back({Radius * std::cos(th), Height / 2, Radius * std::sin(th)});
  }
  o.Vertices.push_back({0, Height / 2, 0});
  const int32_t centre = int32_t(o.Vertices.size()) - 1;
  for (int32_t s = 0; s < Segments; ++s) {
    // b wraps back to 1 after the last segment, so the base ring closes.
    const int32_t a = 1 + s, b = 1 + (s + 1) % Segments;
    o.Faces.push_back({0, a, b, true, true, true});
    // The base triangles hide all their edges; the rim comes from the side faces' BC edge a-b.
    o.Faces.push_back({centre, b, a, false, false, false});
  }
  return o;
}

}  // namespace kv
