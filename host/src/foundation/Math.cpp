// Vectors, points, matrices and rotations. Row vectors throughout: p' = p * M.
#include <reze/MVector.h>
#include <reze/MFloatVector.h>
#include <reze/MPoint.h>
#include <reze/MFloatPoint.h>
#include <reze/MMatrix.h>
#include <reze/MFloatMatrix.h>
#include <reze/MQuaternion.h>
#include <reze/MEulerRotation.h>
#include <reze/MTransformationMatrix.h>
#include <reze/MBoundingBox.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Does the host's double and float linear algebra, and builds decomposed transforms and bounding
// boxes on top of it. Rotations meet in the 4x4 matrix: Euler angles become a product of three
// axis matrices, a quaternion can be read from a matrix, and angles are solved back out of one.
// MTransformationMatrix keeps translation, rotation and scale apart; it splits a matrix into them
// on construction and joins them again in asMatrix. A product applies its left factor first, so
// the order of factors matters. A new MMatrix is the identity, and several functions fill only
// part of one and rely on the rest.
const MVector MVector::zero(0, 0, 0), MVector::one(1, 1, 1), MVector::xAxis(1, 0, 0), MVector::yAxis(0, 1, 0),
    MVector::zAxis(0, 0, 1), MVector::xNegAxis(-1, 0, 0), MVector::yNegAxis(0, -1, 0), MVector::zNegAxis(0, 0, -1);
const MPoint MPoint::origin(0, 0, 0, 1);
const MMatrix MMatrix::identity;
const MQuaternion MQuaternion::identity;
const MTransformationMatrix MTransformationMatrix::identity;

// ---------------------------------------------------------------- vectors and points
MVector::MVector(const MFloatVector& v) : x(v.x), y(v.y), z(v.z) {}
MVector::MVector(const MPoint& p) : x(p.x), y(p.y), z(p.z) {}
MFloatVector::MFloatVector(const MVector& v) : x((float)v.x), y((float)v.y), z((float)v.z) {}
MFloatVector::MFloatVector(const MFloatPoint& p) : x(p.x), y(p.y), z(p.z) {}
MPoint::MPoint(const MFloatPoint& p) : x(p.x), y(p.y), z(p.z), w(p.w) {}
MFloatPoint::MFloatPoint(const MPoint& p) : x((float)p.x), y((float)p.y), z((float)p.z), w((float)p.w) {}

// A vector is a direction, so the translation row m[3] is left out; the MPoint product adds that
// row, weighted by w.
MVector MVector::operator*(const MMatrix& m) const {
    return MVector(x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
                   x * m[0][2] + y * m[1][2] + z * m[2][2]);
}

MFloatVector MFloatVector::operator*(const MFloatMatrix& m) const {
    return MFloatVector(x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
                        x * m[0][2] + y * m[1][2] + z * m[2][2]);
}

double MVector::angle(const MVector& o) const {
    double l = length() * o.length();
    // A zero-length vector has no direction; answering 0 here also avoids a division by zero
    // below.
    if (l <= 0.0) return 0.0;
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN, so it is
    // clamped first.
    return std::acos(std::max(-1.0, std::min(1.0, (*this * o) / l)));
}

// asMatrix normalizes q, so a quaternion of any nonzero length turns the vector without scaling
// it.
MVector MVector::rotateBy(const MQuaternion& q) const { return *this * q.asMatrix(); }

// The result keeps the w it computes and is not divided by it, so a projective matrix can leave a
// w other than 1.
MPoint MPoint::operator*(const MMatrix& m) const {
    MPoint r;
    for (int c = 0; c < 4; ++c) r[c] = x * m[0][c] + y * m[1][c] + z * m[2][c] + w * m[3][c];
    return r;
}

MFloatPoint MFloatPoint::operator*(const MFloatMatrix& m) const {
    MFloatPoint r;
    for (int c = 0; c < 4; ++c) r[c] = x * m[0][c] + y * m[1][c] + z * m[2][c] + w * m[3][c];
    return r;
}

// ---------------------------------------------------------------- matrices
template <class T>
static bool invert4(const T in[4][4], T out[4][4]) {
    // Gauss-Jordan elimination on a 4x8 table, the input on the left and the identity on the
    // right. The row steps that turn the left half into the identity turn the right half into the
    // inverse. The table is double for float input too, so narrowing to T happens once, at the
    // end.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? (double)in[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        // The row with the largest entry in this column becomes the pivot row. That steps around a
        // zero on the diagonal and keeps division by a tiny number from magnifying rounding
        // errors.
        int piv = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
        // With no usable pivot there is no inverse. Nothing has been written to out yet, and both
        // inverse() methods answer the identity.
        if (std::fabs(a[piv][col]) < 1e-300) return false;
        if (piv != col)
            for (int c = 0; c < 8; ++c) std::swap(a[piv][c], a[col][c]);
        // The pivot is copied because the loop turns a[col][col] itself into 1 partway through the
        // row.
        double d = a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            // Copied for the same reason: the first subtraction that touches column col makes
            // a[r][col] zero, and the columns after it still need the old factor.
            double f = a[r][col];
            if (f != 0.0)
                for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = (T)a[r][c + 4];
    return true;
}

// Determinant of the 3x3 block picked out by three rows and three columns, expanded along r0. Give
// the indices in ascending order, since swapping two of them flips the sign. The casts make
// products of floats run in double.
template <class T>
static double det3(const T m[4][4], int r0, int r1, int r2, int c0, int c1, int c2) {
    return (double)m[r0][c0] * ((double)m[r1][c1] * m[r2][c2] - (double)m[r1][c2] * m[r2][c1]) -
           (double)m[r0][c1] * ((double)m[r1][c0] * m[r2][c2] - (double)m[r1][c2] * m[r2][c0]) +
           (double)m[r0][c2] * ((double)m[r1][c0] * m[r2][c1] - (double)m[r1][c1] * m[r2][c0]);
}

// Expands along row 0: each entry times the minor that omits its row and column, with signs + - +
// -.
template <class T>
static double det4(const T m[4][4]) {
    return m[0][0] * det3(m, 1, 2, 3, 1, 2, 3) - m[0][1] * det3(m, 1, 2, 3, 0, 2, 3) +
           m[0][2] * det3(m, 1, 2, 3, 0, 1, 3) - m[0][3] * det3(m, 1, 2, 3, 0, 1, 2);
}

MMatrix::MMatrix() { setToIdentity(); }
// The parameter m is really a pointer, so the byte count has to come from the member array.
MMatrix::MMatrix(const double m[4][4]) { std::memcpy(matrix, m, sizeof matrix); }
MMatrix::MMatrix(const float m[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = m[r][c];
}

MMatrix& MMatrix::setToIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = r == c ? 1.0 : 0.0;
    return *this;
}

// The result applies this matrix first and o second: p * (A * B) equals (p * A) * B. Sums go into
// a separate r, so a matrix can be multiplied by itself.
MMatrix MMatrix::operator*(const MMatrix& o) const {
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += matrix[i][k] * o.matrix[k][j];
            r.matrix[i][j] = s;
        }
    return r;
}

MMatrix MMatrix::operator*(double s) const {
    MMatrix r(*this);
    for (auto& row : r.matrix)
        for (double& v : row) v *= s;
    return r;
}

MMatrix MMatrix::operator+(const MMatrix& o) const {
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.matrix[i][j] = matrix[i][j] + o.matrix[i][j];
    return r;
}

MMatrix MMatrix::operator-(const MMatrix& o) const {
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.matrix[i][j] = matrix[i][j] - o.matrix[i][j];
    return r;
}

// Compares bytes, so 0.0 and -0.0 count as different. Use isEquivalent for matrices that were
// computed along different routes.
bool MMatrix::operator==(const MMatrix& o) const { return std::memcmp(matrix, o.matrix, sizeof matrix) == 0; }

MMatrix MMatrix::transpose() const {
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.matrix[i][j] = matrix[j][i];
    return r;
}

// A matrix that cannot be inverted yields the identity, so the result alone does not tell failure
// from the inverse of an identity.
MMatrix MMatrix::inverse() const {
    MMatrix r;
    if (!invert4(matrix, r.matrix)) r.setToIdentity();
    return r;
}

// Transposed matrix of cofactors; multiplied by the original it gives the determinant times the
// identity. For diag(2, 3, 4, 1), entry [0][0] is 3 * 4 * 1 = 12, and 2 * 12 = 24 is the
// determinant.
MMatrix MMatrix::adjoint() const {
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            int rows[3], cols[3], ri = 0, ci = 0;
            for (int k = 0; k < 4; ++k) {
                // Omitting row j and column i, not row i and column j, is what does the
                // transposing.
                if (k != j) rows[ri++] = k;
                if (k != i) cols[ci++] = k;
            }
            double d = det3(matrix, rows[0], rows[1], rows[2], cols[0], cols[1], cols[2]);
            r.matrix[i][j] = ((i + j) % 2 ? -d : d);
        }
    return r;
}

MMatrix MMatrix::homogenize() const {
    MMatrix r(*this);
    for (int i = 0; i < 4; ++i) {
        // Scales each row so that its last entry becomes 1: (2, 4, 6, 2) turns into (1, 2, 3, 1).
        // Rows ending in 0, such as the axis rows of an affine matrix, cannot be scaled that way
        // and stay as they are.
        double w = matrix[i][3];
        if (w != 0.0 && w != 1.0)
            for (int j = 0; j < 4; ++j) r.matrix[i][j] /= w;
    }
    return r;
}

double MMatrix::det4x4() const { return det4(matrix); }
double MMatrix::det3x3() const { return det3(matrix, 0, 1, 2, 0, 1, 2); }
bool MMatrix::isSingular() const { return std::fabs(det4x4()) < 1e-300; }

// The tolerance is absolute and applies to each entry on its own; a difference of exactly tol
// still passes.
bool MMatrix::isEquivalent(const MMatrix& o, double tol) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(matrix[i][j] - o.matrix[i][j]) > tol) return false;
    return true;
}

void MMatrix::get(double dest[4][4]) const { std::memcpy(dest, matrix, sizeof matrix); }
void MMatrix::get(float dest[4][4]) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) dest[r][c] = (float)matrix[r][c];
}

MFloatMatrix::MFloatMatrix() { setToIdentity(); }
MFloatMatrix::MFloatMatrix(const float m[4][4]) { std::memcpy(matrix, m, sizeof matrix); }
MFloatMatrix::MFloatMatrix(const double m[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = (float)m[r][c];
}
MFloatMatrix::MFloatMatrix(const MMatrix& m) : MFloatMatrix(m.matrix) {}

MFloatMatrix& MFloatMatrix::setToIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = r == c ? 1.0f : 0.0f;
    return *this;
}

// Sums in float, so long chains of products lose precision sooner than they do in MMatrix.
MFloatMatrix MFloatMatrix::operator*(const MFloatMatrix& o) const {
    MFloatMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += matrix[i][k] * o.matrix[k][j];
            r.matrix[i][j] = s;
        }
    return r;
}

bool MFloatMatrix::operator==(const MFloatMatrix& o) const { return std::memcmp(matrix, o.matrix, sizeof matrix) == 0; }

MFloatMatrix MFloatMatrix::transpose() const {
    MFloatMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.matrix[i][j] = matrix[j][i];
    return r;
}

MFloatMatrix MFloatMatrix::inverse() const {
    MFloatMatrix r;
    if (!invert4(matrix, r.matrix)) r.setToIdentity();
    return r;
}

double MFloatMatrix::det4x4() const { return det4(matrix); }

bool MFloatMatrix::isEquivalent(const MFloatMatrix& o, float tol) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(matrix[i][j] - o.matrix[i][j]) > tol) return false;
    return true;
}

void MFloatMatrix::get(float dest[4][4]) const { std::memcpy(dest, matrix, sizeof matrix); }
MMatrix MFloatMatrix::asMatrix() const { return MMatrix(matrix); }

// ---------------------------------------------------------------- rotations
MQuaternion::MQuaternion(double angle, const MVector& axis) {
    // Normalizing lets the axis have any nonzero length. The angle is in radians and enters
    // halved: a quarter turn about z gives about (0, 0, 0.7071, 0.7071).
    MVector a = axis.normal();
    double s = std::sin(angle * 0.5);
    x = a.x * s;
    y = a.y * s;
    z = a.z * s;
    w = std::cos(angle * 0.5);
}

MQuaternion::MQuaternion(const MVector& a, const MVector& b) {
    MVector u = a.normal(), v = b.normal();
    double d = u * v;
    // For opposite vectors the cross product vanishes and w would be 0, leaving nothing to
    // normalize. Any axis at right angles to u serves for the half turn, so one is made with the x
    // axis, or with the y axis when u lies along x.
    if (d < -1.0 + 1e-12) {
        MVector axis = u ^ MVector::xAxis;
        if (axis.length() < 1e-6) axis = u ^ MVector::yAxis;
        *this = MQuaternion(M_PI, axis);
        return;
    }
    // With angle A between the vectors, c has length sin A and w is 1 + cos A. That is 2 cos(A/2)
    // times the wanted (axis * sin(A/2), cos(A/2)), so normalizing gives the half-angle quaternion
    // without any trigonometry.
    MVector c = u ^ v;
    x = c.x;
    y = c.y;
    z = c.z;
    w = 1.0 + d;
    *this = normal();
}

// q1 * q2 rotates by q1 first and then by q2, like the matrices (row vectors).
MQuaternion MQuaternion::operator*(const MQuaternion& o) const {
    // The swapped names make this the usual Hamilton product o * this, which is what gives the
    // left-to-right order.
    const MQuaternion& a = o;
    const MQuaternion& b = *this;
    return MQuaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

MMatrix MQuaternion::asMatrix() const {
    // The formulas below hold for unit length only. For a quarter turn about z, wz is 0.5, so
    // m[0][1] is 1 and m[0][0] is 0: the x axis goes to y.
    MQuaternion q = normal();
    double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    MMatrix m;
    m[0][0] = 1 - 2 * (yy + zz); m[0][1] = 2 * (xy + wz);     m[0][2] = 2 * (xz - wy);
    m[1][0] = 2 * (xy - wz);     m[1][1] = 1 - 2 * (xx + zz); m[1][2] = 2 * (yz + wx);
    m[2][0] = 2 * (xz + wy);     m[2][1] = 2 * (yz - wx);     m[2][2] = 1 - 2 * (xx + yy);
    return m;
}

// Expects the upper 3x3 to be a pure rotation. Each branch finds one component from the diagonal
// and divides by it to get the others, so the case is chosen to keep that divisor well away from
// zero.
MQuaternion& MQuaternion::operator=(const MMatrix& m) {
    double t = m[0][0] + m[1][1] + m[2][2];
    if (t > 0.0) {
        // The trace of a rotation is 4w² - 1, so s is 4w. The identity has t = 3, s = 4 and w = 1.
        double s = std::sqrt(t + 1.0) * 2.0;
        w = 0.25 * s;
        x = (m[1][2] - m[2][1]) / s;
        y = (m[2][0] - m[0][2]) / s;
        z = (m[0][1] - m[1][0]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        // Here the diagonal sum under the root is 4x², so s is 4x; the next two branches do the
        // same for y and z.
        double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        w = (m[1][2] - m[2][1]) / s;
        x = 0.25 * s;
        y = (m[1][0] + m[0][1]) / s;
        z = (m[2][0] + m[0][2]) / s;
    } else if (m[1][1] > m[2][2]) {
        double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        w = (m[2][0] - m[0][2]) / s;
        x = (m[1][0] + m[0][1]) / s;
        y = 0.25 * s;
        z = (m[2][1] + m[1][2]) / s;
    } else {
        double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        w = (m[0][1] - m[1][0]) / s;
        x = (m[2][0] + m[0][2]) / s;
        y = (m[2][1] + m[1][2]) / s;
        z = 0.25 * s;
    }
    return *this;
}

MQuaternion MQuaternion::normal() const {
    double l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 0.0 ? MQuaternion(x / l, y / l, z / l, w / l) : MQuaternion();
}

// Dividing the conjugate by the squared length, not the length, makes the product with the
// original 1 for non-unit quaternions too.
MQuaternion MQuaternion::inverse() const {
    double l = x * x + y * y + z * z + w * w;
    return l > 0.0 ? MQuaternion(-x / l, -y / l, -z / l, w / l) : MQuaternion();
}

bool MQuaternion::getAxisAngle(MVector& axis, double& angle) const {
    MQuaternion q = normal();
    // The angle comes out between 0 and 2 pi, and the clamp keeps acos in its domain.
    angle = 2.0 * std::acos(std::max(-1.0, std::min(1.0, q.w)));
    double s = std::sqrt(std::max(0.0, 1.0 - q.w * q.w));
    // Near zero rotation the axis is undefined, so x stands in for it.
    axis = s > 1e-12 ? MVector(q.x / s, q.y / s, q.z / s) : MVector(1, 0, 0);
    return true;
}

bool MQuaternion::isEquivalent(const MQuaternion& o, double tol) const {
    auto near = [&](const MQuaternion& p) {
        return std::fabs(x - p.x) <= tol && std::fabs(y - p.y) <= tol && std::fabs(z - p.z) <= tol &&
               std::fabs(w - p.w) <= tol;
    };
    // q and -q describe the same rotation, so either sign matches.
    return near(o) || near(-o);
}

MEulerRotation MQuaternion::asEulerRotation() const { return MEulerRotation::decompose(asMatrix(), MEulerRotation::kXYZ); }

MQuaternion slerp(const MQuaternion& p, const MQuaternion& q0, double t) {
    MQuaternion q = q0;
    double d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    // Of the two signs for the same rotation, take the one nearer p, so that the path is the
    // shorter way round.
    if (d < 0.0) { q = -q; d = -d; }
    // For nearly equal rotations sin(th) approaches 0 and the division below would break down; a
    // normalized straight blend is practically the same there.
    if (d > 0.9995) return (p * (1.0 - t) + q * t).normal();
    double th = std::acos(d), s = std::sin(th);
    return p * (std::sin((1.0 - t) * th) / s) + q * (std::sin(t * th) / s);
}

static MMatrix axisMatrix(int axis, double a) {
    double c = std::cos(a), s = std::sin(a);
    MMatrix m;
    // The two axes after the turning one, in cyclic order: for z they are x and y, so m[0][1] =
    // sin a takes x towards y, matching MQuaternion::asMatrix.
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i][i] = c; m[i][j] = s;
    m[j][i] = -s; m[j][j] = c;
    return m;
}

// Indexed by MEulerRotation's order value; 0, 1, 2 are x, y, z, listed in the order they are
// applied. The first three rows are cyclic and the last three are not, which decides the sign in
// decompose.
static const int kOrderAxes[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};

MMatrix MEulerRotation::asMatrix() const {
    const double ang[3] = {x, y, z};
    const int* ax = kOrderAxes[order];
    // Angles are looked up by axis, not by position: x is the turn about the x axis in every
    // order. The row {2, 1, 0} gives Rz * Ry * Rx.
    return axisMatrix(ax[0], ang[ax[0]]) * axisMatrix(ax[1], ang[ax[1]]) * axisMatrix(ax[2], ang[ax[2]]);
}

MQuaternion MEulerRotation::asQuaternion() const {
    MQuaternion q;
    q = asMatrix();
    return q;
}

MEulerRotation MEulerRotation::decompose(const MMatrix& m, RotationOrder ord) {
    // For the order (i, j, k) the matrix is Ri * Rj * Rk; solve through the permuted axes.
    const int* ax = kOrderAxes[ord];
    int i = ax[0], j = ax[1], k = ax[2];
    bool even = ((j - i + 3) % 3) == 1;
    double sgn = even ? 1.0 : -1.0;
    // Entry [i][k] holds only the sine of the middle angle; for x, y, z it is -sin(y). Clamping
    // guards asin against rounding, and the middle angle lands within a quarter turn of zero.
    double sj = -sgn * m[i][k];
    sj = std::max(-1.0, std::min(1.0, sj));
    double aj = std::asin(sj), ai, ak;
    if (std::fabs(std::cos(aj)) > 1e-9) {
        // Both arguments carry the same factor cos(aj), which is positive here, so atan2 recovers
        // the outer angles in the right quadrant.
        ai = std::atan2(sgn * m[j][k], m[k][k]);
        ak = std::atan2(sgn * m[i][j], m[i][i]);
    } else {
        // Gimbal lock: with the middle angle at a quarter turn the outer two turn about the same
        // line, and only their combination is known. The last is set to 0 and the first takes it
        // all.
        ak = 0.0;
        ai = std::atan2(-sgn * m[k][j], m[j][j]);
    }
    double out[3];
    out[i] = ai;
    out[j] = aj;
    out[k] = ak;
    return MEulerRotation(out[0], out[1], out[2], ord);
}

// Compares the rotations, not the angles, so (0, 0, 0) and (2 pi, 0, 0) match, as do equal
// rotations written in different orders.
bool MEulerRotation::isEquivalent(const MEulerRotation& o, double tol) const {
    return asMatrix().isEquivalent(o.asMatrix(), tol);
}

// ---------------------------------------------------------------- transformation matrix
MTransformationMatrix::MTransformationMatrix(const MMatrix& m) {
    t_ = MVector(m[3][0], m[3][1], m[3][2]);
    MVector rows[3];
    for (int r = 0; r < 3; ++r) {
        rows[r] = MVector(m[r][0], m[r][1], m[r][2]);
        s_[r] = rows[r].length();
    }
    // A negative determinant means a mirror, which no rotation can hold, so it goes into the x
    // scale. diag(2, -3, 4) becomes scale (-2, 3, 4) with a half turn about z, which multiplies
    // back to the same matrix.
    if (m.det3x3() < 0.0) s_[0] = -s_[0];
    MMatrix rot;
    // Dividing by the signed scale also flips row 0 of a mirrored matrix. A row of zero length
    // takes the identity's row instead of dividing by 0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rot[r][c] = s_[r] != 0.0 ? rows[r][c] / s_[r] : (r == c ? 1.0 : 0.0);
    r_ = rot;
}

MMatrix MTransformationMatrix::asMatrix() const {
    MMatrix m = r_.asMatrix();
    // Scaling row r of the rotation equals scale * rotation, so points are scaled along their own
    // axes first, then turned, then moved.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] *= s_[r];
    m[3][0] = t_.x;
    m[3][1] = t_.y;
    m[3][2] = t_.z;
    return m;
}

// Blends from the identity, part by part: 0 gives the identity and 1 the whole transform. Scale
// starts from 1, so a scale of 3 at 0.5 gives 2.
MMatrix MTransformationMatrix::asMatrix(double percent) const {
    MTransformationMatrix p;
    p.t_ = t_ * percent;
    p.r_ = slerp(MQuaternion(), r_, percent);
    for (int i = 0; i < 3; ++i) p.s_[i] = 1.0 + (s_[i] - 1.0) * percent;
    return p.asMatrix();
}

MMatrix MTransformationMatrix::asRotateMatrix() const { return r_.asMatrix(); }
MMatrix MTransformationMatrix::asScaleMatrix() const {
    MMatrix m;
    for (int i = 0; i < 3; ++i) m[i][i] = s_[i];
    return m;
}

MVector MTransformationMatrix::getTranslation(MSpace::Space, MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return t_;
}

MStatus MTransformationMatrix::setTranslation(const MVector& v, MSpace::Space) { t_ = v; return MStatus::kSuccess; }
MStatus MTransformationMatrix::addTranslation(const MVector& v, MSpace::Space) { t_ += v; return MStatus::kSuccess; }
MQuaternion MTransformationMatrix::rotation(MStatus* st) const { if (st) *st = MStatus::kSuccess; return r_; }
MEulerRotation MTransformationMatrix::eulerRotation(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return MEulerRotation::decompose(r_.asMatrix(), MEulerRotation::kXYZ);
}
MTransformationMatrix& MTransformationMatrix::rotateTo(const MQuaternion& q) { r_ = q.normal(); return *this; }
MTransformationMatrix& MTransformationMatrix::rotateTo(const MEulerRotation& e) { r_ = e.asQuaternion(); return *this; }
MStatus MTransformationMatrix::setRotationQuaternion(double x, double y, double z, double w) {
    // Stored at unit length; a quaternion of all zeros becomes the identity.
    r_ = MQuaternion(x, y, z, w).normal();
    return MStatus::kSuccess;
}
MStatus MTransformationMatrix::getRotationQuaternion(double& x, double& y, double& z, double& w) const {
    x = r_.x; y = r_.y; z = r_.z; w = r_.w;
    return MStatus::kSuccess;
}
MStatus MTransformationMatrix::setRotation(const double rot[3], RotationOrder order) {
    // This class numbers its orders one higher than MEulerRotation, hence the - 1. Values outside
    // the range fall back to 0, the x, y, z row of kOrderAxes.
    int o = order == kInvalid || order >= kLast ? 0 : order - 1;
    r_ = MEulerRotation(rot[0], rot[1], rot[2], (MEulerRotation::RotationOrder)o).asQuaternion();
    return MStatus::kSuccess;
}
MStatus MTransformationMatrix::getRotation(double rot[3], RotationOrder& order) const {
    MEulerRotation e = eulerRotation();
    rot[0] = e.x; rot[1] = e.y; rot[2] = e.z;
    // Only the rotation is stored, not the order it was set in, so angles set in another order
    // come back as different numbers for the same rotation.
    order = kXYZ;
    return MStatus::kSuccess;
}
MStatus MTransformationMatrix::getScale(double scale[3], MSpace::Space) const {
    for (int i = 0; i < 3; ++i) scale[i] = s_[i];
    return MStatus::kSuccess;
}
MStatus MTransformationMatrix::setScale(const double scale[3], MSpace::Space) {
    for (int i = 0; i < 3; ++i) s_[i] = scale[i];
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- bounding box
MBoundingBox::MBoundingBox(const MPoint& a, const MPoint& b) {
    // The two corners may come in any order: (5, 0, 0) and (1, 2, 0) give min (1, 0, 0) and max
    // (5, 2, 0).
    expand(a);
    expand(b);
}

void MBoundingBox::expand(const MPoint& p0) {
    MPoint p = p0;
    p.cartesianize();
    if (empty_) {
        // The first point becomes both corners. Merging it with the corners of an empty box would
        // pull in a place nobody added.
        min_ = max_ = MPoint(p.x, p.y, p.z);
        empty_ = false;
        return;
    }
    min_ = MPoint(std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z));
    max_ = MPoint(std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z));
}

void MBoundingBox::expand(const MBoundingBox& b) {
    // An empty box has no meaningful corners, so it adds nothing.
    if (b.empty_) return;
    expand(b.min_);
    expand(b.max_);
}

void MBoundingBox::transformUsing(const MMatrix& m) {
    if (empty_) return;
    // The corners are copied before clear(), as the box is rebuilt from nothing.
    MPoint lo = min_, hi = max_;
    clear();
    // The bits of i choose low or high for x, y and z: i = 5 gives (hi.x, lo.y, hi.z). All eight
    // corners are needed because a rotation can make any of them the outermost. The result is
    // again axis-aligned, so it can grow with each turn.
    for (int i = 0; i < 8; ++i)
        expand(MPoint(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z) * m);
}

bool MBoundingBox::contains(const MPoint& p) const {
    return !empty_ && p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z &&
           p.z <= max_.z;
}

// Boxes overlap when their ranges overlap on all three axes. Touching counts, and tol bridges a
// gap: [0, 1] and [1.05, 2] meet with a tol of 0.1.
bool MBoundingBox::intersects(const MBoundingBox& b, double tol) const {
    if (empty_ || b.empty_) return false;
    return min_.x <= b.max_.x + tol && b.min_.x <= max_.x + tol && min_.y <= b.max_.y + tol &&
           b.min_.y <= max_.y + tol && min_.z <= b.max_.z + tol && b.min_.z <= max_.z + tol;
}
