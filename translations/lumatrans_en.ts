<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CLumatransDlg</name>
    <message>
        <source>正在转换视频</source>
        <translation>Converting a video</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>视频编码器</source>
        <translation>Video encoder</translation>
    </message>
    <message>
        <source>音频编码器</source>
        <translation>Audio encoder</translation>
    </message>
    <message>
        <source>录制视频</source>
        <translation>Record video</translation>
    </message>
    <message>
        <source>录制音频</source>
        <translation>Record audio</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
</context>
<context>
    <name>CReportText</name>
    <message>
        <source>使用ffmpeg进行视频格式转换                       日期:2012.02.14</source>
        <translation>Video conversion with ffmpeg                       Date: 2012.02.14</translation>
    </message>
    <message>
        <source>截图失败：无法保存 PNG 文件</source>
        <translation>Snapshot failed: cannot save the PNG file</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>音轨 %1/%2</source>
        <translation>Audio %1/%2</translation>
    </message>
    <message>
        <source>音轨 %1/%2：%3</source>
        <translation>Audio %1/%2: %3</translation>
    </message>
    <message>
        <source>；复制从 %1 开始（入点前的关键帧）</source>
        <translation>; copy starts at %1, the keyframe before In</translation>
    </message>
    <message>
        <source>；第 %1 条音轨已转换为 %2：%3 无法保持原样</source>
        <translation>; soundtrack %1 converted to %2: %3 cannot keep it as it is</translation>
    </message>
    <message>
        <source>；第 %1 条音轨已转换为 %2：管道输入无法试出能否保持原样</source>
        <translation>; soundtrack %1 converted to %2: an input from a pipe cannot be tried for a copy</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>；%1 条音轨（第 %2 条）已转换为 %3：%4 无法保持原样</source>
        <translation>; %1 soundtracks (%2) converted to %3: %4 cannot keep them as they are</translation>
    </message>
    <message>
        <source>；%1 条音轨（第 %2 条）已转换为 %3：管道输入无法试出能否保持原样</source>
        <translation>; %1 soundtracks (%2) converted to %3: an input from a pipe cannot be tried for a copy</translation>
    </message>
    <message>
        <source>；1 条音轨未保留：%1 无法容纳</source>
        <translation>; 1 soundtrack left out: %1 cannot hold it</translation>
    </message>
    <message>
        <source>；%1 条音轨未保留：%2 无法容纳</source>
        <translation>; %1 soundtracks left out: %2 cannot hold them</translation>
    </message>
    <message>
        <source>；1 条字幕未保留：%1 无法容纳</source>
        <translation>; 1 subtitle track left out: %1 cannot hold it</translation>
    </message>
    <message>
        <source>；%1 条字幕未保留：%2 无法容纳</source>
        <translation>; %1 subtitle tracks left out: %2 cannot hold them</translation>
    </message>
    <message>
        <source>；1 行字幕未保留：时间不合</source>
        <translation>; 1 subtitle line left out: its times do not fit</translation>
    </message>
    <message>
        <source>；%1 行字幕未保留：时间不合</source>
        <translation>; %1 subtitle lines left out: their times do not fit</translation>
    </message>
    <message>
        <source>；文件已保留（到 %1 处）</source>
        <translation>; the file is kept (up to %1)</translation>
    </message>
    <message>
        <source>；未完成的文件已删除</source>
        <translation>; the unfinished file was deleted</translation>
    </message>
    <message>
        <source>读取输入失败</source>
        <translation>reading the input failed</translation>
    </message>
    <message>
        <source>处理画面或声音失败</source>
        <translation>processing picture or sound failed</translation>
    </message>
    <message>
        <source>编码器出错</source>
        <translation>encoder error</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>writing failed</translation>
    </message>
    <message>
        <source>无法写完文件</source>
        <translation>cannot finish the file</translation>
    </message>
    <message>
        <source>无法缩放画面以显示</source>
        <translation>cannot scale the picture for display</translation>
    </message>
    <message>
        <source>无法显示画面</source>
        <translation>cannot show the picture</translation>
    </message>
    <message>
        <source>未写入任何内容</source>
        <translation>nothing was written</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>打开失败：没有视频显示区域</source>
        <translation>Open failed: no video area</translation>
    </message>
    <message>
        <source>打开失败：无法读取文件</source>
        <translation>Open failed: cannot read the file</translation>
    </message>
    <message>
        <source>打开失败：不是媒体文件</source>
        <translation>Open failed: not a media file</translation>
    </message>
    <message>
        <source>打开失败：没有可解码的流（缺少 %1 解码器）</source>
        <translation>Open failed: no stream can be decoded (no %1 decoder)</translation>
    </message>
    <message>
        <source>打开失败：没有可用的流（%1）</source>
        <translation>Open failed: no usable stream (%1)</translation>
    </message>
    <message>
        <source>打开失败：第一帧画面无法解码</source>
        <translation>Open failed: the first picture cannot be decoded</translation>
    </message>
    <message>
        <source>无法启动：没有打开的文件</source>
        <translation>Cannot start: no file is open</translation>
    </message>
    <message>
        <source>无法启动：输入来自管道，已读过的部分无法再读（请重新打开）</source>
        <translation>Cannot start: the input is a pipe, what was read cannot be read again (open it again)</translation>
    </message>
    <message>
        <source>无法启动：播放或转换正在进行</source>
        <translation>Cannot start: playing or converting already</translation>
    </message>
    <message>
        <source>无法启动：没有所选的复用器</source>
        <translation>Cannot start: the chosen container is missing</translation>
    </message>
    <message>
        <source>无法启动：输出文件 %1 已存在</source>
        <translation>Cannot start: the output file %1 exists</translation>
    </message>
    <message>
        <source>无法启动：输入文件没有视频流</source>
        <translation>Cannot start: the input has no video stream</translation>
    </message>
    <message>
        <source>无法启动：输入文件没有音频流</source>
        <translation>Cannot start: the input has no audio stream</translation>
    </message>
    <message>
        <source>无法启动：找不到编码器 %1</source>
        <translation>Cannot start: encoder %1 not found</translation>
    </message>
    <message>
        <source>无法启动：编码器 %1 拒绝</source>
        <translation>Cannot start: encoder %1 refused</translation>
    </message>
    <message>
        <source>无法启动：输出文件夹不可写</source>
        <translation>Cannot start: the output folder is not writable</translation>
    </message>
    <message>
        <source>无法启动：复用器 %1 拒绝</source>
        <translation>Cannot start: container %1 refused</translation>
    </message>
    <message>
        <source>无法启动转换</source>
        <translation>Cannot start the conversion</translation>
    </message>
    <message>
        <source>无法播放</source>
        <translation>Cannot play</translation>
    </message>
    <message>
        <source>转换完成：%1</source>
        <translation>Conversion done: %1</translation>
    </message>
    <message>
        <source>转换完成：%1（视频无法解码，画面为黑色）</source>
        <translation>Conversion done: %1 (the video could not be decoded, the picture is black)</translation>
    </message>
    <message>
        <source>转换已被用户停止（%1 处）：%2</source>
        <translation>Conversion stopped by the user (at %1): %2</translation>
    </message>
    <message>
        <source>转换提前结束：磁盘已满（%1 处）</source>
        <translation>Conversion ended early: the disk is full (at %1)</translation>
    </message>
    <message>
        <source>转换提前结束：输入文件在 %1 处损坏</source>
        <translation>Conversion ended early: the input is damaged at %1</translation>
    </message>
    <message>
        <source>转换提前结束：写入失败（%1 处）</source>
        <translation>Conversion ended early: writing failed (at %1)</translation>
    </message>
    <message>
        <source>转换出错结束（%1 处）：%2</source>
        <translation>Conversion failed (at %1): %2</translation>
    </message>
    <message>
        <source>播放出错结束（%1 处）：%2</source>
        <translation>Playing failed (at %1): %2</translation>
    </message>
    <message>
        <source>%1 converted</source>
        <translation>%1 converted</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>截图已保存：%1</source>
        <translation>Snapshot saved: %1</translation>
    </message>
    <message>
        <source>视频区域需要 X11（Xwayland）：本会话没有 X 显示，无法显示视频</source>
        <translation>The video area needs X11 (Xwayland): this session has no X display, so no video can be shown</translation>
    </message>
    <message>
        <source>入点 %1</source>
        <translation>In %1</translation>
    </message>
    <message>
        <source>出点 %1</source>
        <translation>Out %1</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>从头读取</source>
        <translation>reads from the start</translation>
    </message>
    <message>
        <source>入点和出点已清除</source>
        <translation>In and Out cleared</translation>
    </message>
</context>
<context>
    <name>CVideoAreaFocus</name>
    <message>
        <source>视频预览</source>
        <translation>Video preview</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>用法：lumatrans [选项] [文件]
打开一个视频或音频文件，显示其第一幅画面并播放（带声音），
将它转换为 18 种容器格式之一，或把视频区域保存为 PNG 截图。

选项：
  -h, --help       显示本帮助并退出
  -v, --version    显示版本并退出

也接受 Qt 的标准选项，
例如 -display 显示、-platform 平台、-style 样式。
视频区域需要 X11 显示（DISPLAY）。</source>
        <translation>Usage: lumatrans [OPTION]... [FILE]
Opens one video or audio file, shows its first picture and plays it with sound;
converts it into one of 18 containers or saves the video area as a PNG picture.

Options:
  -h, --help       show this help and exit
  -v, --version    show the version and exit

Qt&apos;s standard options are accepted too, such as -display DISPLAY,
-platform NAME and -style STYLE.
The video area needs an X11 display (DISPLAY).</translation>
    </message>
    <message>
        <source>lumatrans：未知选项 “%1”（参见 lumatrans --help）</source>
        <translation>lumatrans: unknown option &apos;%1&apos; (see lumatrans --help)</translation>
    </message>
    <message>
        <source>lumatrans：选项 “%1” 需要一个值（参见 lumatrans --help）</source>
        <translation>lumatrans: option &apos;%1&apos; needs a value (see lumatrans --help)</translation>
    </message>
    <message>
        <source>lumatrans：选项 “%1” 不带值（参见 lumatrans --help）</source>
        <translation>lumatrans: option &apos;%1&apos; takes no value (see lumatrans --help)</translation>
    </message>
    <message>
        <source>lumatrans：只能打开一个文件（参见 lumatrans --help）</source>
        <translation>lumatrans: only one file can be opened (see lumatrans --help)</translation>
    </message>
    <message>
        <source>lumatrans：没有显示：DISPLAY 和 WAYLAND_DISPLAY 都没有设置</source>
        <translation>lumatrans: no display: neither DISPLAY nor WAYLAND_DISPLAY is set</translation>
    </message>
    <message>
        <source>lumatrans：无法连接 X 显示 “%1”</source>
        <translation>lumatrans: cannot connect to the X display &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>ContainerList</name>
    <message>
        <source>格式文件</source>
        <translation> files</translation>
    </message>
</context>
<context>
    <name>DialogTemplate</name>
    <message>
        <source>Lumatrans %1</source>
        <translation>Lumatrans %1</translation>
    </message>
    <message>
        <source>录制视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>录制音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>启动(&amp;R)</source>
        <translation>Sta&amp;rt</translation>
    </message>
    <message>
        <source>停止(&amp;S)</source>
        <translation>&amp;Stop</translation>
    </message>
    <message>
        <source>截图(&amp;P)</source>
        <translation>Sna&amp;p</translation>
    </message>
    <message>
        <source>退出(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>打开(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>使用ffmpeg进行视频格式转换                       日期:2012.02.14</source>
        <translation>Video conversion with ffmpeg                       Date: 2012.02.14</translation>
    </message>
    <message>
        <source>关于 Lumatrans</source>
        <translation>About Lumatrans</translation>
    </message>
    <message>
        <source>Lumatrans，%1 版</source>
        <translation>Lumatrans, version %1</translation>
    </message>
    <message>
        <source>版权所有 (C) 2012 Lumatrans 开发者</source>
        <translation>© 2012 Lumatrans developers</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关于 Lumatrans(&amp;A)...</source>
        <translation>&amp;About Lumatrans...</translation>
    </message>
    <message>
        <source>打开文件(&amp;F):</source>
        <translation>&amp;File:</translation>
    </message>
    <message>
        <source>复用器类型(&amp;C):</source>
        <translation>&amp;Container:</translation>
    </message>
    <message>
        <source>视频编码器(&amp;V):</source>
        <translation>&amp;Video enc.:</translation>
    </message>
    <message>
        <source>音频编码器(&amp;A):</source>
        <translation>&amp;Audio enc.:</translation>
    </message>
</context>
<context>
    <name>EncoderList</name>
    <message>
        <source>复制（保持原样）</source>
        <translation>Copy (keep as is)</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>所有媒体文件 (*.avi *.aac *.asf *.wmv *.wma *.flm *.flv *.mkv *.mka *.mov *.3gp *.mp4 *.mp2 *.mp3 *.mpg *.mpeg *.vob *.ts *.rm *.ra *.rmvb *.swf *.wav *.mid *.ogg);;所有文件 (*)</source>
        <translation>All media files (*.avi *.aac *.asf *.wmv *.wma *.flm *.flv *.mkv *.mka *.mov *.3gp *.mp4 *.mp2 *.mp3 *.mpg *.mpeg *.vob *.ts *.rm *.ra *.rmvb *.swf *.wav *.mid *.ogg);;All files (*)</translation>
    </message>
    <message>
        <source>png图像 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
</context>
</TS>
