#pragma once
// The built-in camera shape and the four standard cameras of a session.
#include <reze/MObject.h>
#include <reze/MDagPath.h>
#include <reze/MPxNode.h>
#include "ui/Camera.h"

namespace reze {

class Host;

class CameraNode : public MPxNode {
public:
    static void* creator() { return new CameraNode; }
    static MStatus initialize();
    static void registerType(Host& host);

    // Fills a camera from a camera shape's path: its world placement and its lens.
    static bool read(const MDagPath& shape, Camera& out);
    // Makes the camera shape with its transform placed as the camera says; the shape's path.
    static MDagPath make(const Camera& cam, MStatus* st);
    // Writes the camera's placement (eye, direction with no roll, centre of interest and
    // orthographic width) into its shape and transform.
    static MStatus place(const Camera& cam);

    static MObject focalLength, horizontalFilmAperture, verticalFilmAperture, orthographic, orthographicWidth,
        centerOfInterest, nearClipPlane, farClipPlane;
};

}  // namespace reze
