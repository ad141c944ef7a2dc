// Second pass of the scanline preset: the lower half of every source line
// is darkened.
#pragma parameter SCANLINE_STRENGTH "Scanline strength" 0.35 0.0 1.0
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
uniform vec2 InputSize;
uniform float SCANLINE_STRENGTH;
void main() {
    float within = fract(vTexCoord.y * InputSize.y);
    float shade = within < 0.5 ? 1.0 : 1.0 - SCANLINE_STRENGTH;
    FragColor = vec4(texture(Texture, vTexCoord).rgb * shade, 1.0);
}
#endif
