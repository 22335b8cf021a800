#!/bin/sh
# Makes the sounds that ship with Veltrin: the beep and the remote-menu prompts, the default
# greetings and their list, the ring sound, and a sample caller message for the demo call.
#
#   generate.sh OUTPUT_DIR
#
# Everything is spoken by espeak-ng or synthesised by sox, so the result is the same on every
# run (no dither, no random noise). The files are PCM, 16-bit, mono, 11025 Hz, the format the
# answering machine itself records in; the sample caller message is 8000 Hz like a phone line.
set -eu

out=${1:?usage: generate.sh OUTPUT_DIR}
espeak=${ESPEAK_NG:-espeak-ng}
sox=${SOX:-sox}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

mkdir -p "$out/System Sounds" "$out/Greetings" "$out/Personal Sounds"

# Converts whatever sox reads to the system's wave format. -D: no dither, so runs are identical.
to_system() { # in out [effects...]
    src=$1 dst=$2
    shift 2
    "$sox" -D "$src" -r 11025 -b 16 -c 1 -e signed-integer "$tmp/conv.wav" "$@"
    mv "$tmp/conv.wav" "$dst"
}

# Speaks a text with a short lead-in and tail of silence, normalised a little below full scale.
say() { # out voice speed text
    dst=$1 voice=$2 speed=$3 text=$4
    "$espeak" -v "$voice" -s "$speed" -w "$tmp/say.wav" "$text"
    to_system "$tmp/say.wav" "$dst" gain -n -3 pad 0.15 0.25
}

sys="$out/System Sounds"
voice=en-us
speed=150

# The beep before and after a message: 933 Hz, 0.4 s, with 20 ms soft edges.
"$sox" -D -n -r 11025 -b 16 -c 1 -e signed-integer "$sys/beep.wav" \
    synth 0.4 sine 933 fade h 0.02 0.4 0.02 gain -4

say "$sys/msg.wav" "$voice" "$speed" "Next message."
say "$sys/msg0.wav" "$voice" "$speed" "There are no more messages."
n=1
for word in one two three four five six seven eight nine; do
    say "$sys/msg$n.wav" "$voice" "$speed" "Message $word."
    n=$((n + 1))
done
# The words follow the default remote keys: next 3, previous 2, repeat 1; the pound key
# always ends the listening.
say "$sys/menu.wav" "$voice" "$speed" \
    "Press 3 for the next message. Press 2 for the previous message. Press 1 to hear this message again. Press pound to stop listening."

gr="$out/Greetings"
say "$gr/Default Greeting 1.wav" "$voice" 145 \
    "Hello, you have reached this number. Nobody can take your call right now. Please leave a message after the tone."
say "$gr/Default Greeting 2.wav" "en-us+f3" 145 \
    "Hi, thanks for calling. We can't come to the phone at the moment. Leave your name, number and a short message after the beep, and we will call you back."
say "$gr/Default Greeting 3.wav" "en-gb" 140 \
    "Good day. Your call is important to us, but no one is available to answer it. Please speak after the tone. Thank you."
printf 'Default Greeting 1.wav\r\nDefault Greeting 2.wav\r\nDefault Greeting 3.wav\r\n' \
    >"$out/DefaultGreetings"

# One ring of a telephone: 440 Hz and 480 Hz mixed, two seconds on with soft edges.
"$sox" -D -n -r 11025 -b 16 -c 1 -e signed-integer "$out/Personal Sounds/ring.wav" \
    synth 2 sine 440 synth 2 sine mix 480 fade h 0.03 2 0.03 gain -n -6

# A caller leaving a short message, then nothing: what the demo call plays down the line.
"$espeak" -v en-us+m3 -s 170 -w "$tmp/caller.wav" \
    "Hi, it's Sam from the garage. Your car is ready to pick up. Bye now."
"$sox" -D "$tmp/caller.wav" -r 8000 -b 16 -c 1 -e signed-integer "$out/sample-caller-message.wav" \
    gain -n -3 pad 0.2 0.3
