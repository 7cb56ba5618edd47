#include "anim/AnimCurveNode.h"

#include "nodes/AddAttributes.h"
#include <algorithm>
#include <cmath>
#include <reze/MDoubleArray.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnDoubleArrayData.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MFnUnitAttribute.h>
#include <reze/MPlug.h>
#include "dg/Graph.h"

namespace reze {

MObject AnimCurveNode::input, AnimCurveNode::output, AnimCurveNode::keyData, AnimCurveNode::preInfinityAttr,
    AnimCurveNode::postInfinityAttr, AnimCurveNode::weightedTangents, AnimCurveNode::useCurveColor,
    AnimCurveNode::curveColor;

AnimCurveNode* animCurveOf(const MObject& node) {
    NodeRec* n = nodeOf(node);
    return n && n->alive ? dynamic_cast<AnimCurveNode*>(n->px) : nullptr;
}

MStatus AnimCurveNode::initialize() {
    MFnUnitAttribute u;
    MFnNumericAttribute n;
    MFnTypedAttribute t;
    input = u.create("input", "i", MFnUnitAttribute::kTime, 0.0);
    output = n.create("output", "o", MFnNumericData::kDouble, 0.0);
    n.setWritable(false);
    n.setStorable(false);
    keyData = t.create("keyData", "kd", MFnData::kDoubleArray);
    t.setHidden(true);
    preInfinityAttr = n.create("preInfinity", "pre", MFnNumericData::kInt, 0);
    postInfinityAttr = n.create("postInfinity", "pst", MFnNumericData::kInt, 0);
    weightedTangents = n.create("weightedTangents", "wt", MFnNumericData::kBoolean, 0);
    // How editors draw the curve.
    useCurveColor = n.create("useCurveColor", "ucc", MFnNumericData::kBoolean, 0);
    curveColor = n.createColor("curveColor", "cc");
    REZE_ADD_ATTRIBUTES(&input, &output, &keyData, &preInfinityAttr, &postInfinityAttr, &weightedTangents, &useCurveColor,
                        &curveColor);
    for (MObject* a : {&input, &keyData, &preInfinityAttr, &postInfinityAttr, &weightedTangents})
        attributeAffects(*a, output);
    return MStatus::kSuccess;
}

int AnimCurveNode::find(double t) const {
    // The keys are in time order: the first one not before t - 1e-6 is the only candidate.
    auto it = std::lower_bound(keys.begin(), keys.end(), t - 1e-6, [](const AnimKey& k, double x) { return k.time < x; });
    return it != keys.end() && std::fabs(it->time - t) <= 1e-6 ? (int)(it - keys.begin()) : -1;
}

int AnimCurveNode::insertionIndex(double t) const {
    return (int)(std::upper_bound(keys.begin(), keys.end(), t, [](double x, const AnimKey& k) { return x < k.time; }) -
                 keys.begin());
}

namespace {

// The slope of a key's tangent on one side.
double slope(const std::vector<AnimKey>& k, size_t i, bool in) {
    int type = in ? k[i].inType : k[i].outType;
    if (type == 0) type = MFnAnimCurve::kTangentSmooth;
    auto secant = [&](size_t a, size_t b) {
        double dt = k[b].time - k[a].time;
        return dt > 0 ? (k[b].value - k[a].value) / dt : 0.0;
    };
    switch (type) {
    case MFnAnimCurve::kTangentFlat:
    case MFnAnimCurve::kTangentStep:
    case MFnAnimCurve::kTangentStepNext: return 0.0;
    case MFnAnimCurve::kTangentFixed: {
        double x = in ? k[i].inX : k[i].outX, y = in ? k[i].inY : k[i].outY;
        return x != 0.0 ? y / x : 0.0;
    }
    case MFnAnimCurve::kTangentLinear:
        if (in) return i > 0 ? secant(i - 1, i) : (i + 1 < k.size() ? secant(i, i + 1) : 0.0);
        return i + 1 < k.size() ? secant(i, i + 1) : (i > 0 ? secant(i - 1, i) : 0.0);
    case MFnAnimCurve::kTangentClamped:
    case MFnAnimCurve::kTangentPlateau:
    case MFnAnimCurve::kTangentAuto:
        // No overshoot: flat at a local extreme.
        if (i > 0 && i + 1 < k.size() && (k[i].value - k[i - 1].value) * (k[i + 1].value - k[i].value) <= 0) return 0.0;
        [[fallthrough]];
    default:   // smooth (spline)
        if (i > 0 && i + 1 < k.size()) return secant(i - 1, i + 1);
        if (i + 1 < k.size()) return secant(i, i + 1);
        if (i > 0) return secant(i - 1, i);
        return 0.0;
    }
}

}  // namespace

double AnimCurveNode::evaluate(double t) const {
    if (keys.empty()) return 0.0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    size_t i = (size_t)insertionIndex(t) - 1;
    const AnimKey& a = keys[i];
    const AnimKey& b = keys[i + 1];
    if (a.outType == MFnAnimCurve::kTangentStep) return a.value;
    if (a.outType == MFnAnimCurve::kTangentStepNext) return b.value;
    double h = b.time - a.time;
    double s = (t - a.time) / h;
    if (a.outType == MFnAnimCurve::kTangentLinear && b.inType == MFnAnimCurve::kTangentLinear)
        return a.value + s * (b.value - a.value);
    // Cubic Hermite between the two keys.
    double m0 = slope(keys, i, false) * h, m1 = slope(keys, i + 1, true) * h;
    double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * m1;
}

MStatus AnimCurveNode::compute(const MPlug& plug, MDataBlock& data) {
    if (plug.attribute() != output) return MStatus::kUnknownParameter;
    MTime t = data.inputValue(input).asTime();
    MDataHandle out = data.outputValue(output);
    out.set(evaluate(t.as(MTime::kSeconds)));
    out.setClean();
    return MStatus::kSuccess;
}

void AnimCurveNode::store() {
    // The keys go into "keyData" when it is read or saved: a key edit costs what it changed.
    if (NodeRec* n = nodeOf(thisMObject())) {
        n->writtenWhenRead = attrOf(keyData);
        n->writeWhenRead = [this] { writeKeyData(); };
    }
    storing_ = true;
    MFnDependencyNode fn(thisMObject());
    fn.findPlug("preInfinity").setValue(preInfinity);
    fn.findPlug("postInfinity").setValue(postInfinity);
    fn.findPlug("weightedTangents").setValue(weighted);
    storing_ = false;
}

bool AnimCurveNode::keyDataSound(const double* data, size_t count) {
    if (count % kFieldsPerKey != 0) return false;
    // A type is a whole number of the enumeration: anything else (a fraction, a number past an
    // int) names no tangent, and its cast would not be defined.
    auto tangent = [](double t) {
        return t >= MFnAnimCurve::kTangentGlobal && t <= MFnAnimCurve::kTangentAuto && t == std::floor(t);
    };
    for (size_t i = 0; i < count; i += kFieldsPerKey) {
        const double* f = data + i;
        if (!tangent(f[2]) || !tangent(f[3])) return false;
        // A time or value that is no number would put the key before none and after none (the
        // evaluation then reads past the last key), and the curve can take no such key.
        for (int field : {0, 1, 4, 5, 6, 7})
            if (!std::isfinite(f[field])) return false;
        if (i > 0 && !(f[0] > f[0 - kFieldsPerKey])) return false;
    }
    return true;
}

void AnimCurveNode::writeKeyData() {
    PlugRef r;
    if (!Graph::toRef(MPlug(thisMObject(), keyData), r)) return;
    Slot* slot = r.node->graph->slot(r, true);
    if (!slot) return;
    auto d = std::make_shared<DoubleArrayDataRec>();
    std::vector<double>& v = d->value.vec();
    v.reserve(keys.size() * kFieldsPerKey);
    for (const AnimKey& k : keys)
        for (double x : {k.time, k.value, (double)k.inType, (double)k.outType, k.inX, k.inY, k.outX, k.outY,
                         k.breakdown ? 1.0 : 0.0})
            v.push_back(x);
    slot->data = std::move(d);
}

void AnimCurveNode::load() {
    // The value written from outside is the stored one now: the keys the node held go.
    if (NodeRec* n = nodeOf(thisMObject())) {
        n->writeWhenRead = nullptr;
        n->writtenWhenRead = nullptr;
    }
    MFnDependencyNode fn(thisMObject());
    MObject o = fn.findPlug("keyData").asMObject();
    MFnDoubleArrayData fd(o);
    MDoubleArray d = o.isNull() ? MDoubleArray() : fd.array();
    // A damaged array (not a whole number of keys, keys out of order, a tangent type that is
    // none, a time, value or tangent that is not finite) leaves the keys alone.
    if (d.length() > 0 && !keyDataSound(&d[0], d.length())) return;
    std::vector<AnimKey> k(d.length() / kFieldsPerKey);
    for (size_t i = 0; i < k.size(); ++i) {
        const double* f = &d[(unsigned)(i * kFieldsPerKey)];
        k[i].time = f[0];
        k[i].value = f[1];
        k[i].inType = (int)f[2];
        k[i].outType = (int)f[3];
        k[i].inX = f[4];
        k[i].inY = f[5];
        k[i].outX = f[6];
        k[i].outY = f[7];
        k[i].breakdown = f[8] != 0.0;
    }
    keys.swap(k);
    preInfinity = fn.findPlug("preInfinity").asInt();
    postInfinity = fn.findPlug("postInfinity").asInt();
    weighted = fn.findPlug("weightedTangents").asBool();
}

MStatus AnimCurveNode::setDependentsDirty(const MPlug& plug, MPlugArray&) {
    // Keys written from outside (a scene file, setAttr) replace the node's keys.
    if (!storing_ && plug.attribute() == keyData) load();
    return MStatus::kSuccess;
}

}  // namespace reze
