-- Types a command into an emulated MO5 once its BASIC is up, with a cassette image in the tape
-- drive, then watches one byte of RAM until it holds the marker or the time runs out. Writes one
-- line to the file BRELKOM_RESULT: "loaded SECONDS" (the marker came, SECONDS of emulated time
-- after the command) or "not loaded".
--   BRELKOM_COMMAND   what to type, with the two characters \n standing for the ENTER key
--   BRELKOM_MARKER    address and value of the marker, as "0x7000=66"
--   BRELKOM_LIMIT     seconds of emulated time to wait after the command
--   BRELKOM_TAPE      "stops" (MAME's own: the tape stops while the MO5 switches its motor off,
--                     and goes back 0.3 s at each restart) or "runs" (a tape that never stops, as
--                     a sound file played from a computer or a phone)
--   BRELKOM_PAUSES    a file that gets one line per motor pause: "PAUSE_SECONDS TAPE_SECONDS", the
--                     pause's length and where on the tape it began (optional)
local command = os.getenv("BRELKOM_COMMAND"):gsub("\\n", "\n")
local address, value = os.getenv("BRELKOM_MARKER"):match("^(0x%x+)=(%d+)$")
address, value = tonumber(address), tonumber(value)
local limit = tonumber(os.getenv("BRELKOM_LIMIT"))
local resultFile = os.getenv("BRELKOM_RESULT")
local tapeRuns = os.getenv("BRELKOM_TAPE") == "runs"
local pausesFile = os.getenv("BRELKOM_PAUSES")
local kBootSeconds = 3 -- the BASIC prompt is up by then
-- The MO5 drives its tape motor through control register A of its system PIA: bits 3-5 equal to
-- 0b110 switch it on (0x36), any other value off (0x3E).
local kMotorRegister = 0xA7C2
local kMotorMask, kMotorOn = 0x38, 0x30

local typedAt = nil
local finished = false

-- The motor's pauses. While the motor is off MAME stops the tape; a running tape is put, at each
-- restart, where it would be had it never stopped. The tap sees the write before the PIA does, so
-- the motor is already on when MAME would go back 0.3 s, and it does not.
local cassette = manager.machine.cassettes[":cassette"]
local motorOn = false
local stoppedAt, stoppedPosition = nil, nil -- nil before the first stop: the tape starts there
local pauses = pausesFile ~= nil and pausesFile ~= "" and assert(io.open(pausesFile, "w")) or nil
local function motorWritten(data)
  local on = (data & kMotorMask) == kMotorOn
  if on == motorOn then
    return
  end
  motorOn = on
  local now = manager.machine.time:as_double()
  if not on then
    stoppedAt, stoppedPosition = now, cassette.position
    return
  end
  if stoppedAt == nil then
    return
  end
  if pauses then
    pauses:write(string.format("%.4f %.4f\n", now - stoppedAt, stoppedPosition))
    pauses:flush()
  end
  if tapeRuns then
    cassette.motor_state = true
    cassette:seek(stoppedPosition + (now - stoppedAt), "set")
  end
end
-- referenced from finish below, for as long as the run: a tap lasts as long as its handler
local motorTap = manager.machine.devices[":maincpu"].spaces["program"]:install_write_tap(
  kMotorRegister, kMotorRegister, "motor", function(_, data) motorWritten(data) end)

local function finish(line)
  local file = assert(io.open(resultFile, "w"))
  file:write(line, "\n")
  file:close()
  finished = true
  motorTap:remove()
  -- exiting from a periodic callback, not a frame callback: MAME 0.251 crashes less often then
  manager.machine:exit()
end

emu.register_periodic(function()
  if finished then
    return
  end
  local now = manager.machine.time:as_double()
  if typedAt == nil then
    if now >= kBootSeconds then
      manager.machine.natkeyboard:post(command)
      typedAt = now
    end
    return
  end
  local ram = manager.machine.devices[":maincpu"].spaces["program"]
  if ram:read_u8(address) == value then
    finish(string.format("loaded %.1f", now - typedAt))
  elseif now - typedAt > limit then
    finish("not loaded")
  end
end)
