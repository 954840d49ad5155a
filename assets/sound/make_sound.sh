#!/usr/bin/env bash
# Builds one of the game's sounds as an MP3 at 44.1 kHz, the rate the game's mixer runs at.
#
#   make_sound.sh loop   SCORE SOUND_FONT SAMPLES OUT.mp3 JOIN.png
#   make_sound.sh jingle SCORE SOUND_FONT SECONDS OUT.mp3
#   make_sound.sh effect NAME OUT.mp3
#
# loop:   the score (ABC) is rendered once with its tail; the tail, everything past SAMPLES,
#         is mixed back onto the start, so that the sound is exactly periodic and its end
#         runs on into its start. JOIN.png is a spectrogram of the last and the first half
#         second of the encoded loop, placed end to start, to look at the join.
# jingle: the score is rendered and cut to SECONDS, its end faded out.
# effect: NAME is made by sox from the recipe below.
#
# Every sound that is not a loop begins and ends in silence: a short fade at both ends
# and a few milliseconds of nothing, so that no play of it starts or ends with a click.
# The MP3 keeps LAME's Info tag, which tells the decoder the encoder's delay and padding:
# the decoded sound has exactly the length written here.
set -euo pipefail

rate=44100
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# sox warns about the WAV header FluidSynth writes; errors still show.
sox() { command sox -V1 "$@"; }

# Renders a score to a 32-bit float WAV at the game's rate; float keeps every voice and
# the reverb unclipped until the level is set.
render() {
    local score=$1 font=$2 out=$3
    abc2midi "$score" -o "$work/score.mid" -silent >/dev/null
    fluidsynth -n -i -q -o synth.dynamic-sample-loading=1 -g 0.5 -r "$rate" \
        -O float -T wav -F "$out" "$font" "$work/score.mid"
}

# Encodes a 16-bit WAV to OUT.mp3 and checks that the MP3 decodes to the WAV's length.
encode() {
    local wav=$1 out=$2
    lame --quiet -V 2 --resample 44.1 "$wav" "$out"
    lame --quiet --decode "$out" "$work/decoded.wav"
    local made decoded
    made=$(soxi -s "$wav" 2>/dev/null)
    decoded=$(soxi -s "$work/decoded.wav" 2>/dev/null)
    if [ "$made" != "$decoded" ]; then
        echo "$out decodes to $decoded samples, not $made" >&2
        exit 1
    fi
}

# Silence at both ends of a one-shot sound, after a fade in and a fade out.
quiet_ends() {
    local in=$1 out=$2 fade_out=$3
    local length
    length=$(soxi -D "$in" 2>/dev/null)
    sox -R "$in" -b 16 "$out" fade q 0.003 "$length" "$fade_out" pad 0.004 0.004
}

loop() {
    local score=$1 font=$2 samples=$3 out=$4 join=$5
    render "$score" "$font" "$work/pass.wav"
    local rendered
    rendered=$(soxi -s "$work/pass.wav" 2>/dev/null)
    if [ "$rendered" -lt "$samples" ] || [ "$rendered" -gt $((2 * samples)) ]; then
        echo "$score renders to $rendered samples: no loop of $samples with a tail" >&2
        exit 1
    fi
    sox "$work/pass.wav" "$work/once.wav" trim 0 "${samples}s"
    sox "$work/pass.wav" "$work/tail.wav" trim "${samples}s"
    # -v 1: mixed as they are, not scaled down by the number of inputs; the tail is the
    # shorter, so the result is the loop's length.
    sox -R -m -v 1 "$work/once.wav" -v 1 "$work/tail.wav" -b 16 "$work/loop.wav" gain -n -6
    encode "$work/loop.wav" "$out"

    sox "$work/decoded.wav" "$work/end.wav" trim -0.5
    sox "$work/decoded.wav" "$work/start.wav" trim 0 0.5
    sox "$work/end.wav" "$work/start.wav" -n remix - spectrogram -x 1000 -y 257 -z 90 \
        -t "$(basename "$out"): last and first 0.5 s, the join at 0.5 s" -o "$join"
}

jingle() {
    local score=$1 font=$2 seconds=$3 out=$4
    render "$score" "$font" "$work/pass.wav"
    sox "$work/pass.wav" "$work/cut.wav" trim 0 "$seconds" gain -n -3
    quiet_ends "$work/cut.wav" "$work/jingle.wav" 0.35
    encode "$work/jingle.wav" "$out"
}

effect() {
    local name=$1 out=$2
    local mono=(-r "$rate" -c 1 -b 16)
    case "$name" in
    kaeru)
        # Rib-bit: two croaks, each a buzz of narrow pulses falling in pitch, fluttering
        # about 30 times a second, with the mouth's resonance around 700 and 850 Hz.
        local part length sweep flutter formant
        for part in "0.12 210-170 34 700" "0.15 250-190 30 850"; do
            read -r length sweep flutter formant <<<"$part"
            sox -n "${mono[@]}" "$work/croak$formant.wav" synth "$length" square "$sweep" 0 0 15 \
                tremolo "$flutter" 85 highpass 150 equalizer "$formant" 1.2q +10 \
                equalizer $((formant * 5 / 2)) 2q +4 lowpass 3500 gain -n -3 \
                fade q 0.006 "$length" 0.035
        done
        sox -n "${mono[@]}" "$work/gap.wav" trim 0 0.05
        sox "$work/croak700.wav" "$work/gap.wav" "$work/croak850.wav" "$work/croaks.wav" gain -n -3
        quiet_ends "$work/croaks.wav" "$work/effect.wav" 0.01
        ;;
    jump)
        # A spring: a tone and its octave sweeping up, with a quick wobble, dying away.
        sox -n "${mono[@]}" "$work/spring.wav" synth 0.24 sine 190:820 \
            synth 0.24 triangle mix 380:1640 tremolo 24 35 gain -n -8
        quiet_ends "$work/spring.wav" "$work/effect.wav" 0.14
        ;;
    *)
        echo "no effect named $name" >&2
        exit 1
        ;;
    esac
    encode "$work/effect.wav" "$out"
}

mode=$1
shift
case "$mode" in
loop | jingle | effect) "$mode" "$@" ;;
*)
    echo "usage: $0 loop|jingle|effect ..." >&2
    exit 1
    ;;
esac
