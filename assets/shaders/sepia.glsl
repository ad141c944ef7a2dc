// Tints the picture through a colour ramp looked up by brightness.
#pragma parameter TINT_MIX "Tint amount" 0.6 0.0 1.0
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
uniform sampler2D ramp;
uniform float TINT_MIX;
void main() {
    vec3 colour = texture(Texture, vTexCoord).rgb;
    float luma = dot(colour, vec3(0.299, 0.587, 0.114));
    vec3 tinted = texture(ramp, vec2(luma, 0.5)).rgb;
    FragColor = vec4(mix(colour, tinted, TINT_MIX), 1.0);
}
#endif
