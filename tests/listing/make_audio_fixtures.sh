#!/bin/sh
# Makes the audio files of tests/data/audio/: one short tagged file of each of today's formats
# that the records read with TagLib, and a few that are not what their extension says.
#
#   make_audio_fixtures.sh           the small committed set in tests/data/audio/
#   make_audio_fixtures.sh DIR       the same set in DIR
#
# Needs ffmpeg (the signal, AAC, AIFF and WAV), flac, oggenc (vorbis-tools), opusenc
# (opus-tools) and python3-mutagen (every tag: Vorbis comments, MP4 items, ID3v2 chunks).
set -eu
cd "$(dirname "$0")/../.."

out=${1:-tests/data/audio}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One second of a rising tone at RATE with CHANNELS, 16-bit PCM.
signal() { # RATE CHANNELS OUT
  ffmpeg -v error -y -f lavfi -i "aevalsrc='0.3*sin(2*PI*(200+400*t)*t)':s=$1:d=1" \
    -ac "$2" -map_metadata -1 -fflags +bitexact -c:a pcm_s16le "$3"
}

signal 44100 2 "$work/stereo.wav"
signal 48000 1 "$work/mono48.wav"
signal 22050 1 "$work/mono22.wav"

flac --silent --force --best -o "$out/tagged.flac" "$work/stereo.wav"
oggenc --quiet -q 0 -o "$out/tagged.ogg" "$work/stereo.wav"
opusenc --quiet --bitrate 32 "$work/mono48.wav" "$out/tagged.opus"
ffmpeg -v error -y -i "$work/stereo.wav" -c:a aac -b:a 64k "$out/tagged.m4a"
ffmpeg -v error -y -i "$work/mono22.wav" -c:a pcm_s16be "$out/tagged.aiff"
ffmpeg -v error -y -i "$work/mono22.wav" -map_metadata -1 -fflags +bitexact -c:a pcm_s16le \
  "$out/tagged.wav"
# A FLAC file under the name of an Ogg file; an untagged one; one that is no audio at all.
flac --silent --force -o "$out/flac-named.ogg" "$work/mono22.wav"
flac --silent --force -o "$out/untagged.flac" "$work/mono22.wav"
head -c 3000 /dev/zero | tr '\0' 'x' >"$out/not-audio.flac"

/usr/bin/python3 - "$out" <<'EOF'
import struct
import sys
import zlib

import mutagen.aiff
import mutagen.flac
import mutagen.id3
import mutagen.mp4
import mutagen.oggopus
import mutagen.oggvorbis
import mutagen.wave

out = sys.argv[1]

# A 1x1 PNG, the cover.
def png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))

def picture():
    pic = mutagen.flac.Picture()
    pic.type = 3
    pic.mime = "image/png"
    pic.width = pic.height = 1
    pic.depth = 24
    pic.data = png()
    return pic

# The Vorbis comments of FLAC, Ogg Vorbis and Opus: one disc of two, track 3 of 12, two genres.
def vorbis_comments(tags, title):
    tags["ARTIST"] = "Bj\u00f6rk"
    tags["TITLE"] = title
    tags["ALBUM"] = "Homogenic"
    tags["ALBUMARTIST"] = "Various Artists"
    tags["TRACKNUMBER"] = "3"
    tags["TRACKTOTAL"] = "12"
    tags["DISCNUMBER"] = "1"
    tags["DISCTOTAL"] = "2"
    tags["DATE"] = "1997-09-22"
    tags["GENRE"] = ["Pop", "Electronic"]
    tags["COMPOSER"] = "Bj\u00f6rk Gu\u00f0mundsd\u00f3ttir"
    tags["COMMENT"] = "made for the records"
    tags["COMPILATION"] = "1"
    tags["ENCODER"] = "fixture encoder 1.0"
    tags["REPLAYGAIN_TRACK_GAIN"] = "-6.50 dB"
    tags["REPLAYGAIN_ALBUM_GAIN"] = "-7.25 dB"

flac = mutagen.flac.FLAC(out + "/tagged.flac")
flac.delete()
vorbis_comments(flac, "J\u00f3ga (FLAC)")
flac.add_picture(picture())
flac.save()

for name, kind in (("tagged.ogg", mutagen.oggvorbis.OggVorbis), ("tagged.opus", mutagen.oggopus.OggOpus)):
    ogg = kind(out + "/" + name)
    vorbis_comments(ogg, "J\u00f3ga (" + name.split(".")[1] + ")")
    import base64
    ogg["METADATA_BLOCK_PICTURE"] = base64.b64encode(picture().write()).decode("ascii")
    ogg.save()

m4a = mutagen.mp4.MP4(out + "/tagged.m4a")
m4a.delete()
m4a["\xa9ART"] = "Bj\u00f6rk"
m4a["\xa9nam"] = "J\u00f3ga (AAC)"
m4a["\xa9alb"] = "Homogenic"
m4a["aART"] = "Various Artists"
m4a["trkn"] = [(3, 12)]
m4a["disk"] = [(1, 2)]
m4a["\xa9day"] = "1997"
m4a["\xa9gen"] = "Pop"
m4a["\xa9wrt"] = "Bj\u00f6rk Gu\u00f0mundsd\u00f3ttir"
m4a["\xa9cmt"] = "made for the records"
m4a["cpil"] = True
m4a["\xa9too"] = "fixture encoder 1.0"
m4a["----:com.apple.iTunes:replaygain_track_gain"] = [b"-6.50 dB"]
m4a["----:com.apple.iTunes:replaygain_album_gain"] = [b"-7.25 dB"]
m4a["covr"] = [mutagen.mp4.MP4Cover(png(), imageformat=mutagen.mp4.MP4Cover.FORMAT_PNG)]
m4a.save()

def id3_frames(tags, title):
    tags.add(mutagen.id3.TPE1(encoding=3, text="Bj\u00f6rk"))
    tags.add(mutagen.id3.TIT2(encoding=3, text=title))
    tags.add(mutagen.id3.TALB(encoding=3, text="Homogenic"))
    tags.add(mutagen.id3.TPE2(encoding=3, text="Various Artists"))
    tags.add(mutagen.id3.TRCK(encoding=3, text="3/12"))
    tags.add(mutagen.id3.TPOS(encoding=3, text="1/2"))
    tags.add(mutagen.id3.TDRC(encoding=3, text="1997"))
    tags.add(mutagen.id3.TCON(encoding=3, text="Pop"))
    tags.add(mutagen.id3.TCOM(encoding=3, text="Bj\u00f6rk Gu\u00f0mundsd\u00f3ttir"))
    tags.add(mutagen.id3.COMM(encoding=3, lang="eng", desc="", text="made for the records"))
    tags.add(mutagen.id3.TCMP(encoding=3, text="1"))
    tags.add(mutagen.id3.TSSE(encoding=3, text="fixture encoder 1.0"))
    tags.add(mutagen.id3.TXXX(encoding=3, desc="REPLAYGAIN_TRACK_GAIN", text="-6.50 dB"))
    tags.add(mutagen.id3.TXXX(encoding=3, desc="REPLAYGAIN_ALBUM_GAIN", text="-7.25 dB"))
    tags.add(mutagen.id3.APIC(encoding=3, mime="image/png", type=3, desc="", data=png()))

for name, kind in (("tagged.aiff", mutagen.aiff.AIFF), ("tagged.wav", mutagen.wave.WAVE)):
    audio = kind(out + "/" + name)
    audio.add_tags()
    id3_frames(audio.tags, "J\u00f3ga (" + name.split(".")[1] + ")")
    audio.save(v2_version=4)
EOF
