#pragma once
// The host's hardware renderer as plug-ins use it: an offscreen swatch context of any size whose
// pixels can be read into an image, and default geometry to draw into it.
#include <reze/MGeometryData.h>
#include <reze/MStatus.h>
#include <reze/MString.h>

class MImage;

class MHardwareRenderer {
public:
    enum GeometricShape { kDefaultSphere = 0, kDefaultPlane, kDefaultCube };

    // The renderer; null when no GL context can be made.
    static MHardwareRenderer* theRenderer();

    const MString& backEndString() const { return backEnd_; }

    // Makes a width x height swatch context current (its own GL context, sharing GL objects with
    // the views). Sizes of 0 fail.
    MStatus makeSwatchContextCurrent(const MString& backEndString, unsigned int& width, unsigned int& height);
    // Reads the swatch context's pixels into the image as 8-bit RGBA, bottom row first; the image
    // takes the context's size.
    MStatus readSwatchContextPixels(const MString& backEndString, MImage& image);

    // Geometry of a default shape: 'numberOfData' arrays (positions, then normals) and an index
    // array of 'indexLength' indices, three per triangle. Hand it back with dereferenceGeometry.
    MGeometryData* referenceDefaultGeometry(GeometricShape shape, unsigned int& numberOfData,
                                            unsigned int*& pIndexing, unsigned int& indexLength);
    MStatus dereferenceGeometry(MGeometryData* geometry, unsigned int numberOfData);

private:
    MHardwareRenderer() = default;
    MString backEnd_{"OpenGL"};
};
