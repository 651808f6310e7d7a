// FFmpeg, loaded when a video is first written or the encoders are first listed.
//
// Linking FFmpeg's libraries into a program made every start of it load them and the hundred
// libraries they bring (about 45 ms before main on a quiet machine), though most runs write no
// video. So the video layer calls FFmpeg through this table, which loads the libraries of the
// version the program was built against on its first use.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

// Every FFmpeg function the video layer calls, with the library that holds it.
#define ZEPH_LIBAV_FUNCTIONS(X) \
  X(avutil, av_channel_layout_copy) \
  X(avutil, av_channel_layout_default) \
  X(avutil, av_dict_free) \
  X(avutil, av_dict_get) \
  X(avutil, av_dict_set) \
  X(avutil, av_dict_set_int) \
  X(avutil, av_frame_alloc) \
  X(avutil, av_frame_free) \
  X(avutil, av_frame_get_buffer) \
  X(avutil, av_frame_make_writable) \
  X(avutil, av_frame_unref) \
  X(avutil, av_free) \
  X(avutil, av_freep) \
  X(avutil, av_log_get_level) \
  X(avutil, av_log_set_level) \
  X(avutil, av_malloc) \
  X(avutil, av_opt_find) \
  X(avutil, av_pix_fmt_desc_get) \
  X(avutil, av_rescale_q_rnd) \
  X(avutil, av_sample_fmt_is_planar) \
  X(avutil, av_strerror) \
  X(swscale, sws_freeContext) \
  X(swscale, sws_getContext) \
  X(swscale, sws_isSupportedOutput) \
  X(swscale, sws_scale) \
  X(avcodec, av_codec_is_encoder) \
  X(avcodec, av_codec_iterate) \
  X(avcodec, av_packet_alloc) \
  X(avcodec, av_packet_free) \
  X(avcodec, av_packet_rescale_ts) \
  X(avcodec, av_packet_unref) \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_descriptor_get) \
  X(avcodec, avcodec_find_best_pix_fmt_of_list) \
  X(avcodec, avcodec_find_encoder) \
  X(avcodec, avcodec_find_encoder_by_name) \
  X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_get_hw_config) \
  X(avcodec, avcodec_get_name) \
  X(avcodec, avcodec_open2) \
  X(avcodec, avcodec_parameters_copy) \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_receive_packet) \
  X(avcodec, avcodec_send_frame) \
  X(avformat, av_codec_get_tag) \
  X(avformat, av_find_best_stream) \
  X(avformat, av_guess_format) \
  X(avformat, av_interleaved_write_frame) \
  X(avformat, av_read_frame) \
  X(avformat, av_write_trailer) \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_close_input) \
  X(avformat, avformat_find_stream_info) \
  X(avformat, avformat_free_context) \
  X(avformat, avformat_new_stream) \
  X(avformat, avformat_open_input) \
  X(avformat, avformat_query_codec) \
  X(avformat, avformat_write_header) \
  X(avformat, avio_alloc_context) \
  X(avformat, avio_close_dyn_buf) \
  X(avformat, avio_context_free) \
  X(avformat, avio_flush) \
  X(avformat, avio_open_dyn_buf)

struct LibavFunctions {
#define ZEPH_LIBAV_POINTER(library, name) decltype(&::name) name = nullptr;
  ZEPH_LIBAV_FUNCTIONS(ZEPH_LIBAV_POINTER)
#undef ZEPH_LIBAV_POINTER
};

// The functions. The first call loads the libraries; one that cannot be loaded, or lacks a
// function, raises "VideoWriter: FFmpeg cannot be loaded." with the library's name and the loader's
// reason (and the next call tries again).
const LibavFunctions& Av();
