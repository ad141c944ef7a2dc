; Lumen Drift: the demo title. A LoROM FastROM program that scrolls a tiled
; background, moves a sprite with the pad, draws a colour gradient by HDMA,
; splits the scroll with a mid-screen H/V IRQ, plays a tone on the S-DSP and
; counts its boots in battery-backed save RAM.
.p816
.import spc_program, spc_program_end, SPC_LOAD_ADDRESS

; Work RAM variables (direct page 0).
.segment "ZEROPAGE"
frame:      .res 2
sprite_x:   .res 2
sprite_y:   .res 2
pad:        .res 2

SRAM_COUNTER   = $700000
SRAM_SIGNATURE = $700002

.segment "CODE"

.a8
.i16
Reset:
    sei
    clc
    xce                     ; native mode
    jml FastReset           ; continue in the FastROM mirror
FastReset:
    sep #$20
    rep #$10
    lda #$01
    sta $420D               ; MEMSEL: FastROM
    ldx #$1FFF
    txs
    lda #$00
    pha
    plb                     ; data bank $00
    rep #$20
    .a16
    lda #$0000
    tcd                     ; direct page $0000
    sep #$20
    .a8
    lda #$8F
    sta $2100               ; force blank
    stz $4200               ; no interrupts while setting up
    jsr ClearRegisters
    jsr CountBoot
    jsr UploadSound
    jsr LoadGraphics
    jsr SetupGradient
    ; Mode 0, BG1 from tilemap at word $0400 and tiles at $0000.
    stz $2105
    lda #$04
    sta $2107
    stz $210B
    lda #$01
    sta $2101               ; OBSEL: sprite tiles at word $2000, 8x8
    lda #$11
    sta $212C               ; main screen: BG1 and sprites
    ; Sprite start position.
    rep #$20
    .a16
    lda #120
    sta sprite_x
    lda #104
    sta sprite_y
    stz frame
    sep #$20
    .a8
    ; IRQ at line 112, dot 0.
    lda #112
    sta $4209
    stz $420A
    stz $4207
    stz $4208
    lda #$0F
    sta $2100               ; screen on, full brightness
    lda #$B1
    sta $4200               ; NMI, H+V IRQ, auto-joypad read
    cli
MainLoop:
    wai
WaitPad:
    lda $4212
    and #$01
    bne WaitPad             ; wait for the auto-joypad read to finish
    rep #$20
    .a16
    lda $4218
    sta pad
    bit #$0800              ; up
    beq :+
    dec sprite_y
:   bit #$0400              ; down
    beq :+
    inc sprite_y
:   bit #$0200              ; left
    beq :+
    dec sprite_x
:   bit #$0100              ; right
    beq :+
    inc sprite_x
:   lda sprite_x
    and #$00FF
    sta sprite_x
    lda sprite_y
    and #$00FF
    sta sprite_y
    sep #$20
    .a8
    bra MainLoop

; Zeroes the picture registers that matter here and hides every sprite.
ClearRegisters:
    ldx #$2101
:   stz $00,x
    inx
    cpx #$2134
    bne :-
    lda #$80
    sta $2115               ; VMAIN: increment after the high byte
    stz $2102
    stz $2103
    ldx #128
:   stz $2104               ; x = 0
    lda #240
    sta $2104               ; y below the picture
    stz $2104
    stz $2104
    dex
    bne :-
    ldx #32
:   stz $2104               ; high table
    dex
    bne :-
    rts

; Adds one to the boot counter kept in save RAM (set up on first boot).
CountBoot:
    rep #$20
    .a16
    lda f:SRAM_SIGNATURE
    cmp #$444C              ; "LD"
    beq :+
    lda #$444C
    sta f:SRAM_SIGNATURE
    lda #$0000
    sta f:SRAM_COUNTER
:   lda f:SRAM_COUNTER
    inc a
    sta f:SRAM_COUNTER
    sep #$20
    .a8
    rts

; Sends the sound program through the IPL protocol and starts it.
UploadSound:
    rep #$20
    .a16
:   lda $2140
    cmp #$BBAA              ; IPL ready
    bne :-
    lda #SPC_LOAD_ADDRESS
    sta $2142
    sep #$20
    .a8
    lda #$01
    sta $2141               ; a block follows
    lda #$CC
    sta $2140
:   cmp $2140
    bne :-
    ldx #$0000
SendByte:
    lda f:spc_program,x
    sta $2141
    txa
    sta $2140
:   cmp $2140
    bne :-
    inx
    cpx #(spc_program_end - spc_program)
    bne SendByte
    rep #$20
    .a16
    lda #SPC_LOAD_ADDRESS
    sta $2142               ; entry point
    sep #$20
    .a8
    stz $2141               ; no further block: run
    txa
    clc
    adc #$02
    sta $2140
:   cmp $2140
    bne :-
    rts

; Palette, background tiles, tilemap and the sprite tile.
LoadGraphics:
    stz $2121
    ldx #$0000
:   lda f:BgPalette,x
    sta $2122
    inx
    cpx #8
    bne :-
    lda #143
    sta $2121               ; sprite palette 0, colour 15
    lda #$FF
    sta $2122
    lda #$03
    sta $2122               ; yellow
    ; BG tiles: tile 0 empty, tile 1 a brick.
    stz $2116
    stz $2117
    ldx #$0000
:   stz $2118
    stz $2119
    inx
    cpx #8
    bne :-
    ldx #$0000
:   lda f:BrickTile,x
    sta $2118
    inx
    lda f:BrickTile,x
    sta $2119
    inx
    cpx #16
    bne :-
    ; Tilemap at word $0400: a checkerboard of bricks and gaps.
    lda #$00
    sta $2116
    lda #$04
    sta $2117
    ldy #$0000
:   tya
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a                   ; row
    sta frame               ; scratch until the main loop starts
    tya
    eor frame
    and #$01
    sta $2118
    stz $2119
    iny
    cpy #1024
    bne :-
    ; Sprite tile at word $2000: every pixel colour 15.
    stz $2116
    lda #$20
    sta $2117
    ldx #16
:   lda #$FF
    sta $2118
    sta $2119
    dex
    bne :-
    rts

; HDMA channel 0 rewrites the backdrop colour every eight lines.
SetupGradient:
    lda #$03                ; mode 3: $2121, $2121, $2122, $2122
    sta $4300
    lda #$21
    sta $4301
    ldx #.loword(GradientTable)
    stx $4302
    lda #.bankbyte(GradientTable)
    sta $4304
    lda #$01
    sta $420C               ; HDMAEN channel 0
    rts

; Vertical blank: acknowledge, place the sprite, scroll the background.
NmiHandler:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda $4210
    stz $2102
    stz $2103
    lda sprite_x
    sta $2104
    lda sprite_y
    sta $2104
    stz $2104               ; tile 0
    lda #$30
    sta $2104               ; priority 3, palette 0
    rep #$20
    .a16
    inc frame
    lda frame
    sep #$20
    .a8
    sta $210D               ; BG1HOFS
    xba
    sta $210D
    rep #$20
    .a16
    lda frame
    lsr a
    sep #$20
    .a8
    sta $210E               ; BG1VOFS
    xba
    sta $210E
    rep #$30
    .a16
    plx
    pla
    rti

; Mid-screen timer IRQ: the lower half scrolls the other way.
IrqHandler:
    rep #$30
    .a16
    .i16
    pha
    sep #$20
    .a8
    lda $4211               ; acknowledge
    rep #$20
    .a16
    lda #$0000
    sec
    sbc frame
    sep #$20
    .a8
    sta $210D
    xba
    sta $210D
    rep #$30
    .a16
    pla
    rti

EmptyHandler:
    rti

.segment "RODATA"
BgPalette:
    .word $0000, $2D6B, $4631, $7FFF
BrickTile:
    ; 2bpp rows: plane 0, plane 1.
    .byte $FF, $00, $81, $7E, $81, $7E, $FF, $00
    .byte $18, $E7, $18, $E7, $18, $E7, $FF, $00
GradientTable:
    .repeat 28, i
    .byte 8, 0, 0
    .word (i & $1F) << 10 | ((27 - i) & $1F)
    .endrepeat
    .byte 0

; The vector stubs the title's generated functions stand for.
.segment "TRAMPOLINE"
NmiStub:                    ; $00:FF10
    jml NmiHandler
IrqStub:                    ; $00:FF14
    jml IrqHandler

.segment "HEADER"
    .byte "LUMEN DRIFT          "   ; 21 characters
    .byte $30               ; FastROM, LoROM
    .byte $02               ; ROM, save RAM, battery
    .byte $06               ; 64 KB ROM
    .byte $03               ; 8 KB save RAM
    .byte $01               ; North America
    .byte $00               ; developer
    .byte $00               ; version
    .word $FFFF             ; checksum complement (set by the build)
    .word $0000             ; checksum (set by the build)

.segment "VECTORS"
    ; Native mode.
    .word 0, 0
    .word .loword(EmptyHandler)   ; COP
    .word .loword(EmptyHandler)   ; BRK
    .word .loword(EmptyHandler)   ; ABORT
    .word .loword(NmiStub)        ; NMI
    .word 0
    .word .loword(IrqStub)        ; IRQ
    ; Emulation mode.
    .word 0, 0
    .word .loword(EmptyHandler)   ; COP
    .word 0
    .word .loword(EmptyHandler)   ; ABORT
    .word .loword(EmptyHandler)   ; NMI
    .word .loword(Reset)          ; RESET
    .word .loword(EmptyHandler)   ; IRQ/BRK
