-- Drives an emulated MO5 once its BASIC is up: types what it is given one key at a time, with a
-- cassette in the tape drive that it plays or records, then watches for the end. Writes one line
-- to the file BRELKOM_RESULT: "loaded SECONDS typed TYPING" (the end came, SECONDS of emulated
-- time after the command; TYPING seconds went on typing) or "not loaded".
--   BRELKOM_LOAD      typed first, with the tape in the drive (as "LOAD\"\n"); the rest waits
--                     until the motor has run and stopped for BRELKOM_IDLE seconds (optional)
--   BRELKOM_RECORD    a WAV file to record: after the load, the tape is taken out and a new
--                     cassette, recording, put in its place; MAME writes it when it exits
--   BRELKOM_PROGRAM   a text file typed before the command, each line ending in ENTER (optional)
--   BRELKOM_COMMAND   what to type, with the two characters \n standing for the ENTER key
--   BRELKOM_MARKER    the end: address and value of a marker, as "0x7000=66", or "motor": the
--                     motor has run after the command and stopped for BRELKOM_IDLE seconds
--   BRELKOM_IDLE      seconds the motor must stay off to call a load or a save done (default 5)
--   BRELKOM_LIMIT     seconds of emulated time to wait after the command (and for the load)
--   BRELKOM_TAPE      "stops" (MAME's own: the tape stops while the MO5 switches its motor off,
--                     and goes back 0.3 s at each restart) or "runs" (a tape that never stops, as
--                     a sound file played from a computer or a phone)
--   BRELKOM_PAUSES    a file that gets one line per motor pause: "PAUSE_SECONDS TAPE_SECONDS", the
--                     pause's length and where on the tape it began (optional)
--   BRELKOM_PARTS     on a running tape, the places (seconds, comma-separated) where one sound of
--                     several, joined into one file, ends: the player stops there, and the next
--                     sound starts when the MO5 switches its motor on again, as a user who plays
--                     each sound when the program asks for the next part (optional)
-- Typing is done on the keyboard matrix, in step with the ROM (see below): MAME's natural keyboard
-- loses keys at full speed, after ENTER and the second of two equal keys, and even one key at a
-- time it loses a repeated key while the screen scrolls.
local function setting(name, default)
  local value = os.getenv(name)
  if value == nil or value == "" then
    return default
  end
  return value
end
local command = setting("BRELKOM_COMMAND", ""):gsub("\\n", "\n")
local loadCommand = setting("BRELKOM_LOAD", ""):gsub("\\n", "\n")
local recordFile = setting("BRELKOM_RECORD", nil)
local programFile = setting("BRELKOM_PROGRAM", nil)
local marker = setting("BRELKOM_MARKER", "motor")
local address, value = marker:match("^(0x%x+)=(%d+)$")
address, value = tonumber(address), tonumber(value)
local idleSeconds = tonumber(setting("BRELKOM_IDLE", "5"))
local limit = tonumber(os.getenv("BRELKOM_LIMIT"))
local resultFile = os.getenv("BRELKOM_RESULT")
local tapeRuns = os.getenv("BRELKOM_TAPE") == "runs"
local pausesFile = setting("BRELKOM_PAUSES", nil)
local partEnds = {}
for place in setting("BRELKOM_PARTS", ""):gmatch("[^,]+") do
  partEnds[#partEnds + 1] = tonumber(place)
end
local kBootSeconds = 3 -- the BASIC prompt is up by then
-- The MO5 drives its tape motor through control register A of its system PIA: bits 3-5 equal to
-- 0b110 switch it on (0x36), any other value off (0x3E).
local kMotorRegister = 0xA7C2
local kMotorMask, kMotorOn = 0x38, 0x30

local machine = manager.machine
local ram = machine.devices[":maincpu"].spaces["program"]
local cassette = machine.cassettes[":cassette"]
local finished = false

local function now()
  return machine.time:as_double()
end

-- The motor's pauses. While the motor is off MAME stops the tape; a running tape is put, at each
-- restart, where it would be had it never stopped. The tap sees the write before the PIA does, so
-- the motor is already on when MAME would go back 0.3 s, and it does not.
local motorOn = false
local motorRan = false -- whether it has run since the step that waits for it began
local stoppedAt, stoppedPosition = nil, nil -- nil before the first stop: the tape starts there
local pauses = pausesFile and assert(io.open(pausesFile, "w")) or nil
local function motorWritten(data)
  local on = (data & kMotorMask) == kMotorOn
  if on == motorOn then
    return
  end
  motorOn = on
  if not on then
    stoppedAt, stoppedPosition = now(), cassette.position
    return
  end
  motorRan = true
  if stoppedAt == nil then
    return
  end
  if pauses then
    pauses:write(string.format("%.4f %.4f\n", now() - stoppedAt, stoppedPosition))
    pauses:flush()
  end
  if tapeRuns and not cassette.is_recording then
    cassette.motor_state = true
    local position = stoppedPosition + (now() - stoppedAt)
    -- a sound that ended while the motor was off waits there for the motor
    for _, ends in ipairs(partEnds) do
      if stoppedPosition <= ends and ends < position then
        position = ends
        break
      end
    end
    cassette:seek(position, "set")
  end
end
-- referenced from finish below, for as long as the run: a tap lasts as long as its handler
local motorTap = ram:install_write_tap(kMotorRegister, kMotorRegister, "motor",
                                       function(_, data) motorWritten(data) end)

-- whether the motor has run since the step began and has been off for idleSeconds since
local function motorIdle()
  return motorRan and not motorOn and now() - stoppedAt >= idleSeconds
end

-- Typing, key by key on the MO5's keyboard matrix, in step with the ROM: a key is held until the
-- ROM has read the keyboard kScanReads times with it down (a frame at least), then released until
-- it has read it kScanReads times with no key down. The ROM reads the keyboard port (0xA7C1, port
-- B of the system PIA) some 290 times a frame while it waits for a key, and not at all while it
-- is busy (taking in a line after ENTER, scrolling the screen when a line wraps), so that no key
-- comes while it cannot see it, and each key, a repeated one too, is seen down and then up.
local kKeyboardPort = 0xA7C1
local kScanReads = tonumber(setting("BRELKOM_SCAN_READS", "100"))
local kLongestPress = 0.2 -- seconds
local keyboardReads = 0
local keyboardTap = ram:install_read_tap(kKeyboardPort, kKeyboardPort, "keyboard",
                                         function() keyboardReads = keyboardReads + 1 end)
-- each character's key and whether it needs SHIFT, from MAME's description of the keyboard
local keyOf, shift = {}, nil
for tag, port in pairs(machine.ioport.ports) do
  if tag:find("^:keyboard") then
    for name, key in pairs(port.fields) do
      for shifted = 0, 1 do
        for _, code in ipairs(key:keyboard_codes(shifted)) do
          -- a character, as a string (MAME's own keys are code points above 0x10000)
          if #code == 1 and not keyOf[code] then
            keyOf[code] = {key = key, shifted = shifted == 1}
          end
        end
      end
      if name == "Shift" then
        shift = key
      end
      if name == "Enter" then
        keyOf["\n"] = {key = key, shifted = false}
      end
      if name == "@ ↑" then
        keyOf["^"] = {key = key, shifted = true} -- the power sign, which the MO5 shows as an arrow
      end
    end
  end
end

local keys = {}
local down, downAt = nil, nil -- the key held and since when, or nil between keys
local readsAt = 0
local capitals = true -- the MO5 starts in capitals; SHIFT and the space bar toggle them
local capsLock = {key = keyOf[" "].key, shifted = true}
local function queue(text)
  for character in text:gmatch(".") do
    local letter = character:match("%a")
    if letter and (letter == letter:upper()) ~= capitals then
      keys[#keys + 1] = capsLock
      capitals = not capitals
    end
    keys[#keys + 1] = assert(keyOf[character:upper()], "no key types '" .. character .. "'")
  end
end
-- whether keys are still to be pressed (the last one may still be held)
local function typing()
  return #keys > 0
end
local function typeNextKey()
  -- a key that the ROM saw before it went busy (ENTER, RUN) is released anyway
  local held = down and now() - downAt >= kLongestPress
  if keyboardReads - readsAt < kScanReads and not held then
    return
  end
  readsAt = keyboardReads
  if down then
    down.key:set_value(0)
    if down.shifted then
      shift:set_value(0)
    end
    down = nil
  elseif #keys > 0 then
    down, downAt = table.remove(keys, 1), now()
    if down.shifted then
      shift:set_value(1)
    end
    down.key:set_value(1)
  end
end

local function programText()
  local file = assert(io.open(programFile, "rb"))
  local text = file:read("a"):gsub("\r\n", "\n"):gsub("\r", "\n")
  file:close()
  if text ~= "" and text:sub(-1) ~= "\n" then
    text = text .. "\n"
  end
  return text
end

-- BRELKOM_SCREEN=FILE: at the end, the 8,000 bytes of the screen's pixels (0x0000 with bit 0 of
-- the system PIA's port A set, 0xA7C0), then the 8,000 of its colours (the bit clear)
local screenFile = setting("BRELKOM_SCREEN", nil)
local function dumpScreen()
  local kScreenBytes, kBank = 8000, 0xA7C0
  local bank = ram:read_u8(kBank)
  local bytes = {}
  for _, plane in ipairs({bank | 1, bank & 0xFE}) do
    ram:write_u8(kBank, plane)
    for at = 0, kScreenBytes - 1 do
      bytes[#bytes + 1] = string.char(ram:read_u8(at))
    end
  end
  ram:write_u8(kBank, bank)
  local file = assert(io.open(screenFile, "wb"))
  file:write(table.concat(bytes))
  file:close()
end

local function finish(line)
  if screenFile then
    dumpScreen()
  end
  local file = assert(io.open(resultFile, "w"))
  file:write(line, "\n")
  file:close()
  finished = true
  motorTap:remove()
  keyboardTap:remove()
  -- exiting from a periodic callback, not a frame callback: MAME 0.251 crashes less often then
  machine:exit()
end

-- the steps, in order: each returns true when it is done
local typingStarted, typedAt, endedAt
local steps = {}
local function step(run)
  steps[#steps + 1] = run
end
step(function() return now() >= kBootSeconds end)
if loadCommand ~= "" then
  local loadStarted
  step(function()
    queue(loadCommand)
    motorRan, loadStarted = false, now()
    return true
  end)
  step(function()
    if now() - loadStarted > limit then
      finish("not loaded (the tape did not load)")
    end
    return not typing() and motorIdle()
  end)
end
if recordFile then
  step(function()
    local image = machine.images[":cassette"]
    if image.exists then
      image:unload()
    end
    image:create(recordFile)
    assert(image.exists, "no cassette created in " .. recordFile)
    cassette:record()
    return true
  end)
end
step(function()
  typingStarted = now()
  if programFile then
    queue(programText())
  end
  queue(command)
  return true
end)
step(function()
  if typing() then
    return false
  end
  typedAt = now()
  motorRan = false
  return true
end)
step(function()
  if address and ram:read_u8(address) == value or not address and motorIdle() then
    endedAt = now()
    return true
  end
  if now() - typedAt > limit then
    finish("not loaded")
  end
  return false
end)

local current = 1
emu.register_periodic(function()
  if finished then
    return
  end
  typeNextKey()
  while not finished and steps[current] and steps[current]() do
    current = current + 1
  end
  if not finished and not steps[current] then
    finish(string.format("loaded %.1f typed %.1f", endedAt - typedAt, typedAt - typingStarted))
  end
end)
