#!/bin/sh
# Makes standard_bounce_sound.m4a, the audio manager's bounce: a short tone that drops in pitch
# and dies away, with a faint wobble, 0.35 s of mono AAC at 44.1 kHz.
# Run from this folder: ./make_bounce_sound.sh
set -e
ffmpeg -v error -y -f lavfi \
    -i "aevalsrc='0.6*exp(-9*t)*sin(2*PI*(180*t+420*(1-exp(-12*t))/12))*(1+0.15*sin(2*PI*28*t))':s=44100:d=0.35" \
    -c:a aac -b:a 96k -ac 1 -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    standard_bounce_sound.m4a
