// The shader text pieces shared by the display's GLSL programs.
#include "reze/gl/GLSLSourceText.h"

#include <cstdio>

namespace glslPieces {

const char* const kLightDir = "lightDir";
const char* const kStencilAttribute = "stencil";

// A depth read from the map plus the bias; lit when the fragment lies in
// front of it. The grid filters count lit samples over a square of offsets.
const char* const kShadowFilters = R"(
float noFilter(vec3 st, float d, sampler2D smap)
{
    float z = texture2D(smap, vec2(st.x, st.y)).r + 0.0015;
    return (st.z - z < 0.0) ? 1.0 : 0.0;
}
#define GRID_FILTER(NAME, LO, HI, DIVISOR) float NAME(vec3 st, float d, sampler2D smap) { float lit = 0.0; for (int y = LO; y <= HI; y++) { for (int x = LO; x <= HI; x++) { float z = texture2D(smap, vec2(st.x + float(y) * d, st.y + float(x) * d)).r + 0.0015; if (st.z - z < 0.0) lit += 1.0; } } return min(lit / DIVISOR, 1.0); }
GRID_FILTER(filter2x2flat, -1, 0, 4.0)
GRID_FILTER(filter5x5flat, -2, 2, 25.0)
GRID_FILTER(filter8x8flat, -4, 3, 64.0)
GRID_FILTER(filter12x12flat, -6, 5, 144.0)
GRID_FILTER(filter18x18flat, -9, 8, 324.0)
)";

const char* const kBlur8x8Flat = R"(
float blur8x8flat(vec2 st, float d, sampler2D smap)
{
    float sum = 0.0;
    for (int y = -4; y <= 3; y++)
        for (int x = -4; x <= 3; x++)
            sum += texture2D(smap, vec2(st.x + float(y) * d, st.y + float(x) * d)).r;
    return sum / 64.0;
}
)";

const char* const kShadowedVaryings = R"(
varying vec3 normal;
varying vec3 shuv;
varying vec4 vert;
)";

const char* const kShadowedColorVarying = "varying vec3 color;\n";
const char* const kShadowedStencilVarying = "varying float stencilv;\n";
const char* const kShadowedStencilAttribute = "attribute float stencil;\n";

const char* const kShadowedVertexMain = R"(
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    vert = gl_ModelViewMatrix * gl_Vertex;
    vec4 projCoord = gl_TextureMatrix[0] * vert;
    shuv = projCoord.xyz / projCoord.w;
    normal = normalize(gl_NormalMatrix * gl_Normal);
    stencilv = stencil;
    color = gl_Color.xyz;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

// The shadowed program for draws without shadow, vertex colour, stencil or stencil texture: only
// the normal and the eye position are interpolated, and every step computes what it computes in
// the whole program with those switches off.
const char* const kPlainVaryings = R"(
varying vec3 normal;
varying vec4 vert;
)";

const char* const kPlainVertexMain = R"(
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    vert = gl_ModelViewMatrix * gl_Vertex;
    normal = normalize(gl_NormalMatrix * gl_Normal);
}
)";

const char* const kPlainUniforms = R"(
uniform int useDiffuse;
uniform int useSpecular;
uniform int useSelected;
uniform int mode;
uniform float opac;
uniform vec3 lightDir;
)";

const char* const kShadowedUniforms = R"(
uniform int useShadow;
uniform int useDiffuse;
uniform int useSpecular;
uniform int useSelected;
uniform int mode;
uniform float opac;
uniform float filterSize;
uniform sampler2D shadowTex;
)";

const char* const kShadowedSSAOUniforms = R"(
uniform int useSSAO;
uniform float viewWidth;
uniform float viewHeight;
uniform sampler2D ssaoTex;
)";

const char* const kShadowedStencilUniforms = R"(
uniform sampler2D stencilTex;
uniform float stencilTexOpac;
uniform int useStencil;
uniform int invStencil;
uniform int useStencilTex;
)";

const char* const kShadowedColorUniform = "uniform int useColor;\nvarying vec3 color;\n";

const char* const kShadowedFragmentVaryings = R"(
varying vec3 normal;
uniform vec3 lightDir;
varying vec3 shuv;
varying vec4 vert;
varying float stencilv;
)";

// The shaded fragment shaders are put together from these steps; the
// textured program blends its texture in place of the colour and mode step
// and has no stencil-texture step.
const char* const kShadedMainHead = R"(
void main()
{
    vec3 N = normalize(normal);
    vec3 C = vec3(0.68, 0.65, 0.64);
    vec3 A = vec3(0.24, 0.24, 0.27);
    vec3 Sc = vec3(0.20, 0.20, 0.29);
    float D = max(0.0, dot(N, lightDir));
    D = D * 0.75 + 0.25;
    D = min(D * 1.3, 1.0);
)";

const char* const kShadowedColorMode = R"(
    if (useColor == 1) C = color;
)";

const char* const kShadedModeTint = R"(    if (mode == 1) { C *= 0.85; A *= 0.85; }
    else if (mode == 2) { C *= 0.95; A *= 0.95; }
)";

const char* const kShadedLightTerms = R"(
    if (useDiffuse == 0) D = 1.0;
    float ssao = 1.0;
    if (useSSAO != 0) {
        vec2 uv = gl_FragCoord.xy / vec2(viewWidth, viewHeight);
        ssao = 0.25 + 0.75 * blur8x8flat(uv, 0.001, ssaoTex);
        ssao = min(ssao * 1.15, 1.0);
    }
    float shadow = 1.0;
)";

const char* const kShadedShadowTerm = R"(    if (useShadow != 0) {
        SHADOW_FILTER_CHOICE
        shadow=shadow*.4+.6;
    }
)";

const char* const kShadedLitColor = R"(    C = D*shadow*C*ssao*(1.0-A)+A*shadow*ssao;
    if (useSpecular != 0) {
        vec3 R = reflect(lightDir, N);
        R = -normalize(R);
        vec3 V = normalize(-vert.xyz);
        float RV = dot(V, R);
        float S = min(pow(RV, 4.0) * 2.0, 0.45);
        if (S > 0.0) C += Sc * S;
    }
)";

const char* const kShadedStencilTint = R"(    if (useStencil != 0) {
        float stv = (invStencil != 0) ? 1.0 - stencilv : stencilv;
        C.y *= 1.0 - 0.8 * stv;
        C.z *= 1.0 - 0.8 * stv;
        C.x *= 1.0 - 0.5 * stv;
    }
)";

const char* const kShadowedStencilTexture = R"(
    if (useStencilTex != 0) {
        float stt = stencilTexOpac * (1.0 - texture2D(stencilTex, gl_TexCoord[0].st).r);
        C.x *= 1.0 - 0.8 * stt;
        C.z *= 1.0 - 0.8 * stt;
        C.y *= 1.0 - 0.5 * stt;
    }
)";

const char* const kShadedUnselected = R"(
    if (useSelected == 0) {
        C = C * 0.7 + 0.15;
        C.y *= 0.9;
        C.z *= 0.9;
    }
)";

const char* const kShadowedOutput = R"(
    gl_FragColor.xyz = C;
    gl_FragColor.w = (mode == 0) ? opac : opac * 0.5;
}
)";

const char* const kShadowedTexColorVarying = "varying vec4 color;\n";

const char* const kShadowedTexVertexMain = R"(
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    vert = gl_ModelViewMatrix * gl_Vertex;
    vec4 projCoord = gl_TextureMatrix[0] * vert;
    shuv = projCoord.xyz / projCoord.w;
    normal = normalize(gl_NormalMatrix * gl_Normal);
    stencilv = stencil;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    color = gl_Color;
}
)";

const char* const kShadowedTexUniforms = R"(
uniform int useShadow;
uniform int useDiffuse;
uniform int useSpecular;
uniform int useSelected;
uniform float opac;
uniform float filterSize;
uniform sampler2D shadowTex;
uniform int useSSAO;
uniform float viewWidth;
uniform float viewHeight;
uniform sampler2D ssaoTex;
uniform int useStencil;
uniform int invStencil;
uniform float texopac;
uniform sampler2D tex;
)";

const char* const kShadowedTexColorUniform = "uniform int useColor;\nvarying vec4 color;\n";

const char* const kShadowedTexBlend = R"(
    vec3 tC = texture2D(tex, gl_TexCoord[0].st).rgb;
    C = C*(1.0-texopac) + tC*texopac;
    if (useColor == 1) C = C * (1.0 - color.a) + color.rgb * color.a;
)";

const char* const kShadowedTexOutput = R"(
    gl_FragColor.xyz = C;
    gl_FragColor.w = opac;
}
)";

const char* const kStencilTexVertex = R"(
void main()
{
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

const char* const kStencilTexFragment = R"(
uniform sampler2D stencilTex;
uniform float opacity;
uniform int colored;
void main()
{
    vec4 c = texture2D(stencilTex, gl_TexCoord[0].st);
    gl_FragColor.rgb = (colored == 1) ? c.xyz : vec3(c.r, c.r, c.r);
    gl_FragColor.a = opacity * c.a;
}
)";

#define NORMAL_DOT_VERTEX(DOT)                                   \
    "uniform vec3 dir;\n"                                        \
    "varying float dotvn;\n"                                     \
    "void main()\n"                                              \
    "{\n"                                                        \
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n" \
    "    vec3 N = normalize(gl_NormalMatrix * gl_Normal);\n"     \
    "    " DOT "\n"                                              \
    "}\n"
const char* const kNormalDotVertex = NORMAL_DOT_VERTEX("dotvn = dot(dir,N);");
const char* const kNormalDotInvVertex = NORMAL_DOT_VERTEX("dotvn   = 1.0 - dot(dir,N);");
#undef NORMAL_DOT_VERTEX

const char* const kNormalDotFragment = R"(
varying float dotvn;
void main()
{
    gl_FragColor = vec4(dotvn, dotvn, dotvn, 0.5);
}
)";

const char* const kPositionOnlyVertex = R"(
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

const char* const kSaaoMaskUniforms = R"(
uniform float viewWidth;
uniform float viewHeight;
uniform sampler2D ssaoTex;
)";

const char* const kSaaoMaskFragmentMain = R"(
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(viewWidth, viewHeight);
    float ssao = min(blur8x8flat(uv, 0.001, ssaoTex) * 1.15, 1.0);
    gl_FragColor = vec4(ssao, ssao, ssao, 0.5);
}
)";

const char* const kSSAODepthVertex = R"(
uniform float far;
uniform float near;
varying float depth;
void main()
{
    vec4 viewPos = gl_ModelViewMatrix * gl_Vertex;
    depth = (-viewPos.z - near)/(far - near);
    gl_Position = ftransform();
}
)";

const char* const kSSAODepthFragment = R"(
varying float depth;
void main()
{
    float R = float(int(depth * 255.0));
    float G = depth * 255.0 - R;
    R = R / 255.0;
    // Alpha 0 is kept for pixels nothing was drawn on; the nearest drawn
    // point (depth 0) gets the smallest step above it.
    gl_FragColor = vec4(R, G, 0.0, max(depth, 1.0 / 255.0));
}
)";

const char* const kSSAOVertex = R"(
varying vec2 uv;
void main()
{
    gl_Position = sign(ftransform());
    uv = (gl_Position.xy + 1.0) * 0.5;
}
)";

const char* const kSSAOFragment = R"(
uniform float rad;
uniform sampler2D normalMap;
uniform sampler2D rnm;
uniform int samples;
varying vec2 uv;
void main()
{
    int halfSamples = samples / 2;
    vec4 vd = texture2D(normalMap, uv);
    if (vd.a == 0.0) {
        gl_FragColor.r = 0.1;
        return;
    }
    float D = vd.r + vd.g / 255.0;
    D = D - 0.01;
    float counted = 0.0;
    float open = 0.0;
    for (int y = -halfSamples; y < halfSamples; y++)
        for (int x = -halfSamples; x < halfSamples; x++) {
            vec4 zv = texture2D(normalMap, vec2(uv.x + float(y) * rad, uv.y + float(x) * rad));
            if (zv.a != 0.0) {
                float z = zv.r + zv.g / 255.0;
                counted += 1.0;
                if (D < z) open += 1.0;
            }
        }
    gl_FragColor.r = (counted > 0.0) ? open / counted : 1.0;
}
)";

const ShadowFilterRow kShadowFilterChoice[6] = {
    {2.0f, "noFilter"},       {3.0f, "filter2x2flat"},   {6.0f, "filter5x5flat"},
    {9.0f, "filter8x8flat"}, {13.0f, "filter12x12flat"}, {0.0f, "filter18x18flat"},
};

const char* ShadowFilterFor(float filterSize)
{
    for (int i = 0; i < 5; ++i)
        if (filterSize < kShadowFilterChoice[i].below) return kShadowFilterChoice[i].function;
    return kShadowFilterChoice[5].function;
}

namespace {

// The GLSL of the filter choice, written from the same table the C++ side
// answers from.
std::string ShadowFilterChoiceText()
{
    std::string text;
    char line[160];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(line, sizeof line, "%sif (filterSize < %.1f) shadow = %s(shuv, 0.00097656, shadowTex);\n",
                      i ? "        else " : "", kShadowFilterChoice[i].below, kShadowFilterChoice[i].function);
        text += line;
    }
    std::snprintf(line, sizeof line, "        else shadow = %s(shuv, 0.00097656, shadowTex);\n",
                  kShadowFilterChoice[5].function);
    return text + line;
}

}  // namespace

std::string Join(std::initializer_list<const char*> pieces)
{
    static const std::string marker = "SHADOW_FILTER_CHOICE\n";
    std::string text;
    for (const char* p : pieces) text += p;
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), ShadowFilterChoiceText());
    return text;
}

}  // namespace glslPieces
