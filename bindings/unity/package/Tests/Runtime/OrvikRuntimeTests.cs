// Play-mode tests for the engine's Test Runner (Window > General > Test
// Runner), which finds them here; the same file runs under NUnit 2.6 in the
// project's own tests, so it uses only what NUnit 2.6 and 3 both have.
using System;
using System.Linq;
using NUnit.Framework;
using Orvik;
using UnityEngine;

namespace Orvik.Tests
{
    [TestFixture]
    public class OrvikRuntimeTests
    {
        const int Rate = 48000;
        const int Block = 256;

        // Processes `frames` frames of a constant input of ones (the DSP
        // multiplies its input) and returns the interleaved stereo output.
        static float[] Play(OrvikContext context, int frames)
        {
            var data = new float[frames * 2];
            for (int i = 0; i < data.Length; ++i) data[i] = 1f;
            for (int at = 0; at < frames; at += Block) {
                var block = new float[Math.Min(Block, frames - at) * 2];
                Array.Copy(data, at * 2, block, 0, block.Length);
                Assert.IsTrue(context.Process(block, 2), "processed");
                Array.Copy(block, 0, data, at * 2, block.Length);
            }
            return data;
        }

        static int FirstSoundingFrame(float[] stereo)
        {
            for (int i = 0; i < stereo.Length; ++i) {
                if (stereo[i] != 0f) return i / 2;
            }
            return -1;
        }

        [Test]
        public void TheLibraryLoads()
        {
            StringAssert.IsMatch(@"^\d+\.\d+\.\d+$", OrvikNative.Version);
            using (var context = new OrvikContext(Rate, Block, 4)) {
                Assert.AreEqual(new[] { "Panic", "freq", "volume" }, context.Parameters.Select(p => p.Label).ToArray());
            }
        }

        [Test]
        public void ANoteSounds()
        {
            using (var context = new OrvikContext(Rate, Block, 4)) {
                Assert.AreEqual(-1, FirstSoundingFrame(Play(context, Block)), "silent before a note");
                Assert.IsTrue(context.KeyOn(69, 100));
                float[] output = Play(context, 4 * Block);
                Assert.IsTrue(output.All(s => !float.IsNaN(s) && !float.IsInfinity(s)), "finite");
                Assert.Greater(output.Max(s => Math.Abs(s)), 0.01f, "a note sounds");
            }
        }

        // Within the first block, on a block boundary and inside a later block.
        [TestCase(1)]
        [TestCase(Block)]
        [TestCase(3 * Block + 17)]
        public void AScheduledNoteStartsOnItsFrame(int frame)
        {
            using (var context = new OrvikContext(Rate, Block, 4)) {
                Assert.IsTrue(context.KeyOnAtFrame(context.FrameClock + frame, 60, 100));
                Assert.AreEqual(frame, FirstSoundingFrame(Play(context, 5 * Block)));
            }
        }

        // A MIDI file from bytes: at 96 ticks a quarter and 120 beats a
        // minute, a note at tick 48 is at 0.25 s, frame 12000 at 48 kHz.
        [Test]
        public void AMidiFileIsReadToTheFrame()
        {
            byte[] bytes = {
                (byte)'M', (byte)'T', (byte)'h', (byte)'d', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                (byte)'M', (byte)'T', (byte)'r', (byte)'k', 0, 0, 0, 8, 48, 0x90, 60, 100, 0, 0xFF, 0x2F, 0,
            };
            OrvikMidiFile file = OrvikMidiFile.Read(bytes);
            Assert.AreEqual(1, file.EventCount);
            Assert.AreEqual(OrvikMidiFile.EventKind.NoteOn, file[0].Kind);
            Assert.AreEqual(60, file[0].Data1);
            Assert.AreEqual(12000L, file.FrameOf(0, Rate));
            Assert.AreEqual(12000L, file.EndFrame(Rate));
        }

        // A new output configuration makes the component a new context with
        // the values and settings of the old one.
        [Test]
        public void ADeviceChangeKeepsTheSynthsState()
        {
            var gameObject = new GameObject("Orvik runtime test");
            try {
                gameObject.AddComponent<AudioSource>();
                OrvikSynth synth = gameObject.AddComponent<OrvikSynth>();
                OrvikContext before = synth.Context;
                Assert.IsNotNull(before, "a context on enable");
                Assert.IsTrue(synth.SetParameter("volume", -12.5f));
                synth.Context.SetRelease(0.25f);

                Assert.IsTrue(AudioSettings.Reset(AudioSettings.GetConfiguration()));
                Assert.IsNotNull(synth.Context);
                Assert.AreNotSame(before, synth.Context, "a new context");
                Assert.AreEqual(-12.5f, synth.GetParameter("volume"));
                Assert.AreEqual(0.25f, synth.Context.Release);
            } finally {
                UnityEngine.Object.DestroyImmediate(gameObject);
            }
        }
    }
}
