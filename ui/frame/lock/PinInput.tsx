import type { InputHTMLAttributes } from 'react';
import { PIN_MAX_LENGTH, pinDigits } from './pin';

type PinInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> & {
  value: string;
  onChange: (value: string) => void;
};

/** A password field that keeps digits only, at most eight. */
export function PinInput({ value, onChange, ...rest }: PinInputProps) {
  return (
    <input
      {...rest}
      type="password"
      inputMode="numeric"
      autoComplete="off"
      maxLength={PIN_MAX_LENGTH}
      value={value}
      onChange={(e) => onChange(pinDigits(e.target.value))}
    />
  );
}
