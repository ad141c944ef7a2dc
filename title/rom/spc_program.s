; Sound program for the SPC700, uploaded through the IPL boot protocol to
; audio RAM $0200. It sets up the S-DSP and keys on voice 0, which loops a
; one-block BRR square wave, then idles. Written as bytes with comments.
.export spc_program, spc_program_end
.export SPC_LOAD_ADDRESS = $0200

.segment "SPC"
spc_program:
    ; MOV dp,#imm is $8F imm dp: each pair selects a DSP register ($F2)
    ; and writes its value ($F3).
    .byte $8F, $6C, $F2, $8F, $20, $F3   ; FLG: no reset, unmuted, echo writes off
    .byte $8F, $0C, $F2, $8F, $7F, $F3   ; MVOL L
    .byte $8F, $1C, $F2, $8F, $7F, $F3   ; MVOL R
    .byte $8F, $2C, $F2, $8F, $00, $F3   ; EVOL L
    .byte $8F, $3C, $F2, $8F, $00, $F3   ; EVOL R
    .byte $8F, $5D, $F2, $8F, $03, $F3   ; DIR: sample directory at $0300
    .byte $8F, $3D, $F2, $8F, $00, $F3   ; NON: no noise
    .byte $8F, $4D, $F2, $8F, $00, $F3   ; EON: no echo
    .byte $8F, $2D, $F2, $8F, $00, $F3   ; PMON: no pitch modulation
    .byte $8F, $00, $F2, $8F, $50, $F3   ; V0 VOL L
    .byte $8F, $01, $F2, $8F, $50, $F3   ; V0 VOL R
    .byte $8F, $02, $F2, $8F, $00, $F3   ; V0 PITCH L
    .byte $8F, $03, $F2, $8F, $04, $F3   ; V0 PITCH H: $0400, 16-sample loop = 500 Hz
    .byte $8F, $04, $F2, $8F, $00, $F3   ; V0 SRCN: sample 0
    .byte $8F, $05, $F2, $8F, $8F, $F3   ; V0 ADSR1: envelope on, fastest attack
    .byte $8F, $06, $F2, $8F, $E0, $F3   ; V0 ADSR2: full sustain, no release
    .byte $8F, $5C, $F2, $8F, $00, $F3   ; KOFF: none
    .byte $8F, $4C, $F2, $8F, $01, $F3   ; KON: voice 0
    .byte $2F, $FE                       ; BRA * : idle
    .res $0300 - $0200 - (* - spc_program), $00
    ; Sample directory at $0300: sample 0 starts and loops at $0304.
    .byte $04, $03, $04, $03
    ; BRR block at $0304: range 12, filter 0, loop + end flags; eight
    ; samples of +7 then eight of -7.
    .byte $C3, $77, $77, $77, $77, $99, $99, $99, $99
spc_program_end:
