/* The engine's C interface: projects, edits, evaluation, the GIF encoder and the GIF decoder. */
#ifndef ZOETRA_ENGINE_H
#define ZOETRA_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes returned by every entry point that can fail. */
enum {
  ZT_OK = 0,
  ZT_INVALID = 1, /* refused project, edit, setting or file content; every JSON reading error */
  ZT_NO_MEMORY = 2,
  ZT_IO = 3, /* file or input/output failure */
  ZT_CANCELLED = 4,
  ZT_UNSUPPORTED = 5,
  ZT_SCHEMA_FUTURE = 6 /* the project was saved by a newer schema */
};

/* Filled only on failure (all bytes zeroed first); left untouched on success.
   path and message are always NUL-terminated. */
typedef struct ZtError {
  int32_t code;
  char path[64];
  char message[256];
} ZtError;

/* Every time the interface takes or gives is a signed 64-bit count of flicks, this many a second. */
#define ZT_FLICKS_PER_SECOND INT64_C(705600000)

typedef struct ZtProject ZtProject;
typedef struct ZtEncoder ZtEncoder;
typedef struct ZtGifDecoder ZtGifDecoder;

/* ---- Projects ---------------------------------------------------------- */

/* Creates a project with the default model and the given canvas size. */
int32_t zt_project_new(uint32_t width, uint32_t height, ZtProject** out, ZtError* error);
/* Makes a project from a project document (UTF-8 JSON, length bytes; the text is only read
   during the call). A null text with length 0 is an empty text. */
int32_t zt_project_load(const uint8_t* text, uint64_t length, ZtProject** out, ZtError* error);
/* Writes the project as an indented document into a buffer owned by the caller
   (release with zt_bytes_free and the same length). */
int32_t zt_project_save(const ZtProject* project, uint8_t** bytes, uint64_t* length);
/* Accepts null. */
void zt_project_free(ZtProject* project);
/* Accepts null and a length of 0. */
void zt_bytes_free(uint8_t* bytes, uint64_t length);

/* Applies one edit operation (UTF-8 JSON, len bytes) all or nothing. */
int32_t zt_project_apply(ZtProject* project, const uint8_t* json, size_t len, ZtError* error);
/* 1 when the handle is made, one higher per successful edit. */
uint64_t zt_project_revision(const ZtProject* project);

/* ---- Evaluation -------------------------------------------------------- */

enum {
  ZT_LAYER_VIDEO = 0,
  ZT_LAYER_IMAGE = 1,
  ZT_LAYER_GIF = 2,
  ZT_LAYER_CAPTION = 3,
  ZT_LAYER_SOLID = 4,
  ZT_LAYER_ADJUSTMENT = 5
};

#define ZT_NO_ASSET UINT32_MAX

typedef struct ZtLayer {
  uint32_t asset_index; /* ZT_NO_ASSET for captions, solids and adjustment layers */
  uint32_t kind;        /* ZT_LAYER_* */
  uint32_t track_index;
  uint32_t clip_index; /* for a transition's solid: the left clip */
  int64_t source_time; /* flicks */
  float transform[6];  /* a, b, c, d, tx, ty: unit square of the content to canvas pixels */
  float src_rect[4];   /* x, y, w, h as fractions of the source */
  float opacity;       /* 0 ... 1 */
  uint32_t blend;      /* 0 normal ... 26 divide */
  float mask[4];       /* x0, y0, x1, y1 in canvas pixels */
  float color[4];      /* r, g, b, a for solids */
  float reveal;        /* captions: 0 ... 1 */
  float motion_scale;
} ZtLayer;

/* Writes at most capacity layers (drawing order) and returns the full count. Cannot fail. */
size_t zt_project_eval(const ZtProject* project, int64_t time, ZtLayer* out, size_t capacity);

/* property: x 0, y 1, scale 2, rotation 3, opacity 4, reveal 5. Returns 0 with *out set, or 1
   (unknown clip id or property above 5) leaving *out untouched. */
int32_t zt_project_clip_value(const ZtProject* project, const uint8_t* clip_id, size_t id_len,
                              uint8_t property, int64_t time, float* out);

typedef struct ZtLight {
  uint32_t index; /* position in the clip's animation list */
  float progress; /* 0 ... 1 */
  float strength;
  float cycle;
} ZtLight;

/* Writes at most capacity active lights and returns how many are active. */
size_t zt_project_clip_lights(const ZtProject* project, uint32_t track_index, uint32_t clip_index,
                              int64_t time, ZtLight* out, size_t capacity);

enum { ZT_FRAME_CLAMPED = 1, ZT_FRAME_EDITED = 2, ZT_FRAME_DROPPED = 4 };

typedef struct ZtOutputFrame {
  int64_t time;      /* flicks */
  uint16_t delay_cs; /* 2 ... 65535 */
  uint16_t flags;    /* ZT_FRAME_* */
  uint32_t _pad;
} ZtOutputFrame;

/* The array belongs to the caller: release it with zt_output_frames_free. Fails only with 2. */
int32_t zt_project_output_frames(const ZtProject* project, ZtOutputFrame** out, size_t* count);
void zt_output_frames_free(ZtOutputFrame* frames, size_t count);
/* Frame overrides whose time matches no output frame. */
uint32_t zt_project_stale_overrides(const ZtProject* project);

/* ---- GIF encoder ------------------------------------------------------- */

typedef struct ZtEncodeSettings {
  uint32_t width;         /* 1 ... 65535 */
  uint32_t height;        /* 1 ... 65535 */
  uint32_t colors;        /* 2 ... 256, transparent slot included */
  uint32_t dither;        /* 0 none, 1 ordered, 2 blue noise, 3 Floyd-Steinberg, 4 Sierra Lite, 5 Atkinson */
  int32_t loop_count;     /* < 0 plays once, 0 loops forever, 1 ... 65535 */
  uint64_t memory_budget; /* bytes kept in memory before spilling; 0 means 256 MiB */
  const char* temp_dir;   /* spill folder; null means "/tmp" */
  uint32_t dither_strength; /* percent, capped at 100 */
  uint32_t palette_mode;    /* 0 global, 1 per frame, 2 auto */
  uint32_t quantizer;       /* 0 median cut, 1 Wu */
  uint32_t enhanced;
  uint32_t optimize;
  uint32_t lossy;    /* 0 off, capped at 200 */
  uint32_t temporal; /* 0 off, capped at 255 */
  uint32_t matte;    /* 0x00RRGGBB */
} ZtEncodeSettings;

typedef struct ZtEncodeStats {
  uint32_t frames;
  uint32_t palette_size;
  uint64_t bytes;
  uint32_t has_transparency;
  uint32_t spilled;
  uint64_t analyze_ns;
  uint64_t palette_ns;
  uint64_t compress_ns;
  uint64_t write_ns;
  uint32_t written_frames;
  uint32_t local_palettes;
} ZtEncodeStats;

enum {
  ZT_STAGE_ANALYZING = 0,
  ZT_STAGE_PALETTE = 1,
  ZT_STAGE_ENCODING = 2,
  ZT_STAGE_WRITING = 3,
  ZT_STAGE_DONE = 4
};

/* Called on the thread that called zt_encoder_finish, never from workers. */
typedef void (*ZtProgressFn)(void* context, uint32_t stage, uint32_t done, uint32_t total);

int32_t zt_encoder_new(const ZtEncodeSettings* settings, ZtEncoder** out);
/* One frame of width x height BGRA pixels, rows bytes_per_row apart. */
int32_t zt_encoder_push(ZtEncoder* encoder, const uint8_t* bgra, uint32_t bytes_per_row, uint16_t delay_cs);
int32_t zt_encoder_set_sequence(ZtEncoder* encoder, const uint32_t* indices, const uint16_t* delays,
                                uint64_t count);
/* On failure errno holds the system's error number behind it (a full disk, a refused folder, a
   target in use), or 0 when there was none: the result codes class several such causes together. */
int32_t zt_encoder_finish(ZtEncoder* encoder, const char* path, ZtProgressFn progress, void* context);
/* The only call allowed from another thread while a call on the handle runs. */
void zt_encoder_cancel(ZtEncoder* encoder);
void zt_encoder_stats(const ZtEncoder* encoder, ZtEncodeStats* out);
int32_t zt_encoder_estimate(ZtEncoder* encoder, uint32_t total_frames, uint64_t* out_bytes);
/* out_bgra: width x height x 4 bytes, packed. */
int32_t zt_encoder_quantize_preview(ZtEncoder* encoder, const uint8_t* bgra, uint32_t bytes_per_row,
                                    uint8_t* out_bgra);
/* Accepts null. */
void zt_encoder_free(ZtEncoder* encoder);

/* ---- GIF decoder ------------------------------------------------------- */

typedef struct ZtGifInfo {
  uint32_t width;
  uint32_t height;
  uint32_t frame_count;
  int32_t loop_count; /* 0 forever, 1 ... 65535, -1 without a loop block */
  uint64_t total_duration_cs;
} ZtGifInfo;

/* Copies the data; the caller may release it after the call. */
int32_t zt_gif_open(const uint8_t* data, size_t length, ZtGifDecoder** out, ZtError* error);
void zt_gif_info(const ZtGifDecoder* decoder, ZtGifInfo* out);
/* out: width x height x 4 bytes RGBA, straight alpha; delay may be null. */
int32_t zt_gif_frame(ZtGifDecoder* decoder, uint32_t index, uint8_t* out, uint16_t* delay);
/* Accepts null. */
void zt_gif_free(ZtGifDecoder* decoder);

/* The engine's release number as "major.minor.patch"; static, not to be freed. */
const char* zt_version(void);

#ifdef __cplusplus
}
#endif

#endif /* ZOETRA_ENGINE_H */
