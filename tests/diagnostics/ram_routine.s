; Copies a routine into work RAM at $7E:2000, calls it, patches the copy and
; calls it again: the coverage test's routine entered in work RAM.
.p816

ROUTINE_LENGTH = RoutineEnd - Routine

.segment "CODE"
Reset:
    sei
    clc
    xce                     ; native mode
    rep #$10
    .i16
    sep #$20
    .a8
    ldx #$1FFF
    txs
    ldx #$0000
Copy:
    lda f:Routine,x
    sta f:$7E2000,x
    inx
    cpx #ROUTINE_LENGTH
    bne Copy
    jsl $7E2000             ; the copy as made
    lda #$02
    sta f:$7E2001           ; patch the immediate of its LDA
    jsl $7E2000             ; the patched copy
Idle:
    bra Idle

EmptyHandler:
    rti

; At $00:C000 (file offset $4000), where the test finds its bytes.
.segment "ROUTINE"
Routine:
    lda #$01
    sta $0010
    rtl
RoutineEnd:

.segment "HEADER"
    .byte "COVERAGE RAM ROUTINE "   ; 21 characters
    .byte $20               ; SlowROM, LoROM
    .byte $00               ; ROM only
    .byte $05               ; 32 KB ROM
    .byte $00               ; no save RAM
    .byte $01               ; North America
    .byte $00               ; developer
    .byte $00               ; version
    .word $FFFF             ; checksum complement
    .word $0000             ; checksum

.segment "VECTORS"
    ; Native mode.
    .word 0, 0
    .word .loword(EmptyHandler)   ; COP
    .word .loword(EmptyHandler)   ; BRK
    .word .loword(EmptyHandler)   ; ABORT
    .word .loword(EmptyHandler)   ; NMI
    .word 0
    .word .loword(EmptyHandler)   ; IRQ
    ; Emulation mode.
    .word 0, 0
    .word .loword(EmptyHandler)   ; COP
    .word 0
    .word .loword(EmptyHandler)   ; ABORT
    .word .loword(EmptyHandler)   ; NMI
    .word .loword(Reset)          ; RESET
    .word .loword(EmptyHandler)   ; IRQ/BRK
