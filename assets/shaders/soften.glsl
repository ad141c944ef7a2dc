// First pass of the scanline preset: each pixel takes a quarter of its
// right-hand neighbour, softening the hard column edges.
#if defined(VERTEX)
in vec4 VertexCoord;
in vec4 TexCoord;
out vec2 vTexCoord;
uniform mat4 MVPMatrix;
void main() {
    gl_Position = MVPMatrix * VertexCoord;
    vTexCoord = TexCoord.xy;
}
#elif defined(FRAGMENT)
in vec2 vTexCoord;
out vec4 FragColor;
uniform sampler2D Texture;
uniform vec2 TextureSize;
void main() {
    vec3 here = texture(Texture, vTexCoord).rgb;
    vec3 right = texture(Texture, vTexCoord + vec2(1.0 / TextureSize.x, 0.0)).rgb;
    FragColor = vec4(here * 0.75 + right * 0.25, 1.0);
}
#endif
