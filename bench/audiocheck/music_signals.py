#!/usr/bin/env python3
"""Makes music-like recordings for bench/audiocheck/transcodes.sh: 20-second 44.1 kHz stereo
16-bit WAV files built with ffmpeg (aevalsrc, anoisesrc) and sox (pluck, reverb, filters), each
from fixed seeds, so every run makes the same files.

  music_signals.py OUTDIR

The recordings (OUTDIR/NAME.wav), none of them a noise or a sweep alone:
  band       chords of harmonic tones with plucked envelopes, a kick, a snare and hi-hats, in
             a room (reverb), its top as it comes (to 22 kHz)
  band19     the same mastered through a steep lowpass at 19 kHz (sox sinc)
  band17     ... at 17 kHz
  band16     ... at 16 kHz (what a transcode from 128 kbit/s looks like: cannot be told)
  bandsoft   the same with its top 18 dB down above 8 kHz (quiet highs)
  piano      a melody and a bass line of plucked strings (sox pluck) in a room
  strings    bowed harmonic tones with vibrato, an old recording: lowpass at 7 kHz, faint
             tape hiss over the whole band
  speech     a voice: a buzz at 110-150 Hz through moving formants, syllables and pauses,
             fricatives of noise at 4-10 kHz
  electro    a saw bass, a square lead and hi-hats, compressed hard
  ambient    pink noise in a room with a gentle master lowpass at 18 kHz (two poles)
"""

import os
import subprocess
import sys

RATE = 44100
SECONDS = 20


def run(*args):
    subprocess.run(args, check=True)


def aeval(out, expression, channels=1):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        f"aevalsrc='{expression}':s={RATE}:d={SECONDS}:c={'mono' if channels == 1 else 'stereo'}",
        "-c:a", "pcm_s16le", out)


def noise_env(out, colour, seed, envelope, highpass, amplitude):
    """Noise of a colour, high-passed, shaped by an envelope expression of t."""
    run("ffmpeg", "-v", "error", "-y", "-filter_complex",
        f"anoisesrc=c={colour}:s={seed}:r={RATE}:a={amplitude},atrim=duration={SECONDS},"
        f"highpass=f={highpass},"
        f"highpass=f={highpass}[n];aevalsrc='{envelope}':s={RATE}:d={SECONDS}[e];"
        "[n][e]amultiply", "-c:a", "pcm_s16le", out)


def harmonic(freq, count, decay):
    """A tone of count harmonics falling 1/k, each a little detuned, under an envelope."""
    parts = [f"sin(2*PI*{k}*({freq})*t*(1+{0.0004 * k:.4f}))/{k}" for k in range(1, count + 1)]
    return f"({'+'.join(parts)})*{decay}"


def band(work, out):
    # A progression of fourths every two seconds; root, major third and fifth.
    root = "110*pow(2,mod(floor(t/2)*5,12)/12)"
    pluck = "exp(-3*mod(t,0.5))"
    chord = "+".join(harmonic(f"{root}*{ratio}", 24, pluck) for ratio in (2, 2.52, 3))
    kick = "sin(2*PI*(45*mod(t,0.5)+60*(1-exp(-25*mod(t,0.5)))/25))*exp(-7*mod(t,0.5))"
    bass = harmonic(root, 8, "exp(-2*mod(t,1))")
    aeval(f"{work}/tones.wav", f"0.06*({chord})+0.5*{kick}+0.08*({bass})")
    noise_env(f"{work}/snare.wav", "white", 11, "exp(-18*mod(t+0.5,1))", 800, 0.5)
    noise_env(f"{work}/hatl.wav", "white", 12, "exp(-45*mod(t,0.25))", 6000, 0.35)
    noise_env(f"{work}/hatr.wav", "white", 13, "exp(-45*mod(t+0.125,0.25))", 6000, 0.3)
    run("sox", "-M", f"{work}/tones.wav", f"{work}/tones.wav", f"{work}/dry.wav")
    run("sox", "-M", f"{work}/snare.wav", f"{work}/snare.wav", f"{work}/snare2.wav")
    run("sox", "-M", f"{work}/hatl.wav", f"{work}/hatr.wav", f"{work}/hats.wav")
    run("sox", "-m", f"{work}/dry.wav", f"{work}/snare2.wav", f"{work}/hats.wav",
        f"{work}/mix.wav")
    run("sox", f"{work}/mix.wav", out, "reverb", "40", "50", "80", "gain", "-n", "-1")


def piano(work, out):
    melody = ["C4", "E4", "G4", "C5", "B4", "G4", "E4", "D4", "F4", "A4", "C5", "A4",
              "G4", "B4", "D5", "G4"]
    bass = ["C2", "C2", "F2", "G2"]
    notes = []
    for i in range(SECONDS * 4):
        name = f"{work}/m{i}.wav"
        run("sox", "-n", "-r", str(RATE), "-b", "16", name, "synth", "0.25", "pluck",
            melody[i % len(melody)], "fade", "0", "0.25", "0.2")
        notes.append(name)
    run("sox", *notes, f"{work}/melody.wav")
    lows = []
    for i in range(SECONDS):
        name = f"{work}/b{i}.wav"
        run("sox", "-n", "-r", str(RATE), "-b", "16", name, "synth", "1", "pluck",
            bass[i % len(bass)], "fade", "0", "1", "0.8")
        lows.append(name)
    run("sox", *lows, f"{work}/bass.wav")
    run("sox", "-m", "-v", "0.6", f"{work}/melody.wav", "-v", "0.5", f"{work}/bass.wav",
        f"{work}/keys.wav")
    run("sox", f"{work}/keys.wav", out, "remix", "1", "1", "reverb", "50", "50", "90", "gain", "-n",
        "-1")


def strings(work, out):
    vibrato = "(1+0.004*sin(2*PI*5.5*t))"
    swell = "(0.6-0.4*cos(2*PI*t/4))"
    voices = "+".join(harmonic(f"{f}*{vibrato}", 30, swell) for f in (196, 246.9, 293.7, 392))
    aeval(f"{work}/bowed.wav", f"0.05*({voices})")
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        f"anoisesrc=c=pink:s=21:r={RATE}:a=0.003", "-t", str(SECONDS), "-c:a", "pcm_s16le",
        f"{work}/hiss.wav")
    run("sox", f"{work}/bowed.wav", f"{work}/old.wav", "lowpass", "7000", "lowpass", "7000")
    run("sox", "-m", f"{work}/old.wav", f"{work}/hiss.wav", f"{work}/strings1.wav")
    run("sox", f"{work}/strings1.wav", out, "remix", "1", "1", "reverb", "60", "gain", "-n", "-1")


def speech(work, out):
    f0 = "(130+20*sin(2*PI*0.7*t))"
    f1 = "(550+250*sin(2*PI*3.1*t))"
    f2 = "(1600+600*sin(2*PI*2.3*t+1))"
    f3 = "2600"
    parts = []
    for k in range(1, 41):
        h = f"{k}*{f0}"
        gain = "+".join(f"1/(1+pow(({h}-{f})/{b},2))" for f, b in ((f1, 90), (f2, 120), (f3, 160)))
        parts.append(f"sin(2*PI*{k}*{f0}*t)*({gain})")
    syllables = "gt(sin(2*PI*0.45*t),-0.6)*pow(abs(sin(2*PI*4*t)),0.5)"
    aeval(f"{work}/voiced.wav", f"0.05*({'+'.join(parts)})*{syllables}")
    noise_env(f"{work}/fric.wav", "white", 31, "gt(sin(2*PI*0.45*t),-0.6)*gt(sin(2*PI*1.3*t),0.8)",
              4000, 0.15)
    run("sox", f"{work}/fric.wav", f"{work}/fric2.wav", "lowpass", "10000")
    run("sox", "-m", f"{work}/voiced.wav", f"{work}/fric2.wav", f"{work}/voice.wav")
    run("sox", f"{work}/voice.wav", out, "remix", "1", "1", "reverb", "15", "gain", "-n", "-3")


def electro(work, out):
    root = "55*pow(2,mod(floor(t)*7,12)/12)"
    saw = "+".join(f"sin(2*PI*{k}*{root}*t)/{k}" for k in range(1, 40))
    lead = "+".join(f"sin(2*PI*{k}*{root}*4*t)/{k}" for k in range(1, 30, 2))
    aeval(f"{work}/synth.wav",
          f"0.12*({saw})*exp(-4*mod(t,0.25))+0.06*({lead})*gt(mod(t,1),0.5)")
    noise_env(f"{work}/hl.wav", "white", 41, "exp(-60*mod(t,0.125))", 8000, 0.4)
    noise_env(f"{work}/hr.wav", "white", 42, "exp(-60*mod(t+0.0625,0.125))", 8000, 0.4)
    run("sox", "-M", f"{work}/synth.wav", f"{work}/synth.wav", f"{work}/s2.wav")
    run("sox", "-M", f"{work}/hl.wav", f"{work}/hr.wav", f"{work}/h2.wav")
    run("sox", "-m", f"{work}/s2.wav", f"{work}/h2.wav", f"{work}/e.wav")
    run("sox", f"{work}/e.wav", out, "compand", "0.005,0.1", "-40,-40,-20,-8,0,-4", "gain", "-n",
        "-0.5")


def ambient(work, out):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        f"anoisesrc=c=pink:s=51:r={RATE}:a=0.3", "-t", str(SECONDS), "-c:a", "pcm_s16le",
        f"{work}/pink.wav")
    run("sox", f"{work}/pink.wav", out, "remix", "1", "1", "highpass", "30", "reverb", "80", "lowpass",
        "18000", "tremolo", "0.2", "40", "gain", "-n", "-2")


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    work = os.path.join(outdir, "parts")
    os.makedirs(work, exist_ok=True)

    def want(name):
        return not os.path.exists(os.path.join(outdir, name + ".wav"))

    if any(want(n) for n in ("band", "band19", "band17", "band16", "bandsoft")):
        band(work, f"{outdir}/band.wav")
        for hz in (19, 17, 16):
            run("sox", f"{outdir}/band.wav", f"{outdir}/band{hz}.wav", "sinc", f"-{hz}k")
        run("sox", f"{outdir}/band.wav", f"{outdir}/bandsoft.wav", "treble", "-18", "8000")
    for name, make in (("piano", piano), ("strings", strings), ("speech", speech),
                       ("electro", electro), ("ambient", ambient)):
        if want(name):
            make(work, f"{outdir}/{name}.wav")
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    os.rmdir(work)


if __name__ == "__main__":
    main()
