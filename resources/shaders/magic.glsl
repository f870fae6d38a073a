// The welcome scene: the wand (a lit, dissolving material) and its glow in one program. The
// loader puts "#version 330 core" first with MAGIC_VERTEX or MAGIC_FRAGMENT defined. Vertices
// are five vec4 (80 bytes), laid out as the scene's mesh builder writes them. Scene units, y up.
//
// MAGIC_OVERLAY is not a stage of this program: that section is appended to the light field's
// own text (solar.glsl, without a stage define) and lays the finished light over the frame.

#if defined(MAGIC_VERTEX) || defined(MAGIC_FRAGMENT)
layout(std140) uniform MagicU {
    mat4 projection;
    vec4 viewport;  // scene width, scene height, scene time (0 with reduced motion), 0
    vec4 magic;     // elapsed, formation, charge, assembled
} m;
#endif

#ifdef MAGIC_VERTEX
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 normal;
layout(location = 2) in vec4 uv;
layout(location = 3) in vec4 color;
layout(location = 4) in vec4 surface;

out vec3 vNormal;
out vec4 vUv;
out vec4 vColor;
out vec3 vWorld;
out vec4 vSurface;

void main() {
    gl_Position = m.projection * position;
    vNormal = normal.xyz;
    vUv = uv;
    vColor = color;
    vWorld = position.xyz;
    vSurface = surface;
}
#endif

#ifdef MAGIC_FRAGMENT
in vec3 vNormal;
in vec4 vUv;
in vec4 vColor;
in vec3 vWorld;
in vec4 vSurface;
out vec4 magicColour;

const float MAGIC_PI = 3.14159265;

// The wand's material: hashed value noise for the body's grain, a GGX key and fill light and
// a studio environment of two bright cards.
float hammerHash(vec3 p) {
    vec3 q = fract(p * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float hammerNoise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 w = f * f * (3.0 - 2.0 * f);
    float n000 = hammerHash(i);
    float n100 = hammerHash(i + vec3(1.0, 0.0, 0.0));
    float n010 = hammerHash(i + vec3(0.0, 1.0, 0.0));
    float n110 = hammerHash(i + vec3(1.0, 1.0, 0.0));
    float n001 = hammerHash(i + vec3(0.0, 0.0, 1.0));
    float n101 = hammerHash(i + vec3(1.0, 0.0, 1.0));
    float n011 = hammerHash(i + vec3(0.0, 1.0, 1.0));
    float n111 = hammerHash(i + vec3(1.0, 1.0, 1.0));
    float x00 = mix(n000, n100, w.x);
    float x10 = mix(n010, n110, w.x);
    float x01 = mix(n001, n101, w.x);
    float x11 = mix(n011, n111, w.x);
    return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

float hammerFBM(vec3 p) {
    return 0.57 * hammerNoise(p) + 0.28 * hammerNoise(p * 2.07 + 7.1) + 0.15 * hammerNoise(p * 4.19 + 13.7);
}

vec3 hammerBRDF(vec3 n, vec3 v, vec3 l, vec3 base, float metallic, float roughness) {
    float nl = max(dot(n, l), 0.0);
    float nv = max(dot(n, v), 0.001);
    vec3 h = normalize(v + l);
    float nh = max(dot(n, h), 0.0);
    float vh = max(dot(v, h), 0.0);
    float a = roughness * roughness;
    float a2 = a * a;
    float dd = nh * nh * (a2 - 1.0) + 1.0;
    float D = a2 / (MAGIC_PI * dd * dd + 0.00001);
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    float G = (nv / (nv * (1.0 - k) + k)) * (nl / (nl * (1.0 - k) + k));
    vec3 F0 = mix(vec3(0.04), base, metallic);
    vec3 F = F0 + (1.0 - F0) * pow(1.0 - vh, 5.0);
    vec3 diffuse = (1.0 - F) * (1.0 - metallic) * base / MAGIC_PI;
    vec3 specular = D * G * F / (4.0 * nv * max(nl, 0.001));
    return (diffuse + specular) * nl;
}

vec3 hammerEnvironment(vec3 r, float roughness) {
    vec3 sky = mix(vec3(0.035, 0.042, 0.05), vec3(0.30, 0.32, 0.34), smoothstep(-0.3, 0.9, r.y));
    vec3 key = normalize(vec3(-0.7, 0.9, 0.65));
    vec3 side = normalize(vec3(0.9, 0.35, 0.15));
    sky += vec3(2.8, 2.65, 2.35) * pow(max(dot(r, key), 0.0), mix(54.0, 5.0, roughness));
    sky += vec3(1.05, 1.18, 1.3) * pow(max(dot(r, side), 0.0), mix(100.0, 13.0, roughness));
    return sky;
}

// Discards what is not revealed yet, so a hidden part writes neither colour nor depth.
vec4 shadeWand() {
    vec3 p = vSurface.xyz;
    float material = vSurface.w;
    vec3 n = normalize(vNormal);
    vec3 v = normalize(vec3(m.viewport.x * 0.5, m.viewport.y * 0.5, 1900.0) - vWorld);
    if (dot(n, v) < 0.0) n = -n;

    float metallic = 0.0;
    float roughness = 0.36;
    vec3 base;
    if (material > 11.5) {
        metallic = 0.82;
        roughness = 0.25;
        base = vec3(0.43, 0.27, 0.095);
    } else {
        // Noise stretched along the wand's axis draws long fibres.
        float grain = hammerFBM(p * vec3(1.5, 0.016, 1.5));
        base = mix(vec3(0.033, 0.013, 0.009), vec3(0.115, 0.05, 0.022), grain);
    }

    vec3 colour = hammerBRDF(n, v, normalize(vec3(-0.65, 0.6, 0.7)), base, metallic, roughness) * vec3(5.0, 4.3, 3.4);
    colour += hammerBRDF(n, v, normalize(vec3(0.8, 0.4, 0.2)), base, metallic, roughness) * vec3(0.8, 1.6, 2.0);
    colour += base * 0.65 + hammerEnvironment(reflect(-v, n), roughness) * mix(vec3(0.04), base, metallic) * 0.65;
    colour += vec3(0.22, 0.48, 0.55) * pow(max(dot(n, normalize(vec3(-0.5, 1.0, 0.5))), 0.0), 3.0) * m.magic.z * 0.18;

    // The wand appears from butt to tip behind a noisy amber front that is gone once complete.
    float progress = m.magic.w;
    float along = (p.y + 54.0) / 284.0;
    float threshold = along * 0.80 + hammerNoise(p * 0.85) * 0.20;
    float x = progress * 1.16 - 0.08;
    float reveal = smoothstep(threshold - 0.07, threshold + 0.03, x);
    float edge = (1.0 - smoothstep(0.0, 0.08, abs(threshold - x))) * (1.0 - step(0.999, progress));
    colour += vec3(2.2, 1.3, 0.45) * edge;
    if (reveal < 0.005) discard;

    colour = pow(1.0 - exp(-colour), vec3(1.0 / 2.2));
    return vec4(colour, reveal);
}

void main() {
    if (vSurface.w > 10.5) {
        magicColour = shadeWand();
        return;
    }
    // Glow: a soft round spot (mode 10), a star flare (12) or a ribbon (11).
    vec2 p = (vUv.xy - 0.5) * 2.0;
    float shape = exp(-5.0 * dot(p, p));
    if (abs(vUv.z - 12.0) < 0.2) {
        float core = exp(-20.0 * dot(p, p));
        float rays = exp(-85.0 * abs(p.x * p.y)) * exp(-4.5 * dot(p, p));
        shape = clamp(core + 0.7 * rays, 0.0, 1.0);
    } else if (abs(vUv.z - 11.0) < 0.2) {
        float across = (vUv.y - 0.5) * 5.2;
        shape = exp(-across * across) * smoothstep(0.0, 0.16, vUv.x) * (1.0 - smoothstep(0.88, 1.0, vUv.x));
    }
    // Vanishing edges: a square billboard never shows its outline over a light desktop.
    shape *= 1.0 - smoothstep(0.72, 1.0, max(abs(p.x), abs(p.y)));
    magicColour = vec4(vColor.rgb, vColor.a * shape);
}
#endif

#ifdef MAGIC_OVERLAY
// The finished light, premultiplied, over the frame inside the presence rectangle's viewport.
// Both the light's passes and this one keep GL's bottom-left origin, so v is not flipped.
uniform float magicOpacity;

void main() {
    solarColour = texture(solarSource, solarUv) * magicOpacity;
}
#endif
